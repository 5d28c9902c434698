#pragma once
// CWBColorDialog: the system colour dialog with a "Transparent" check box
// (id 325). A colour above 0xFFFFFF (its top byte set) starts it checked;
// callers combine the answer as (transparent ? 0x01000000 : 0) + (RGB & 0xFFFFFF).
// A responder stands in for the person in tests.

#include "platform/base/String.h"
#include "platform/ui/WinDefs.h"

#include <functional>
#include <optional>

class CWnd;
class QCheckBox;
class QColorDialog;

class CWBColorDialog {
public:
    static constexpr UINT kTransparentId = 325;
    static constexpr UINT kTransparentText = 62047;

    // The answer of a test: the colour and the transparent flag, or nothing for Cancel.
    struct SChoice {
        COLORREF colour;
        bool transparent;
    };
    using Responder = std::function<std::optional<SChoice>(COLORREF initial, bool transparent)>;
    static Responder SetResponder(Responder responder);

    CWBColorDialog(COLORREF colour, DWORD flags = 0, CWnd* parent = nullptr);
    // IDOK or IDCANCEL.
    int DoModal();
    COLORREF GetColor() const { return m_colour & 0xFFFFFF; }
    bool IsTransparent() const { return m_transparent; }
    // (transparent ? 0x01000000 : 0) + the RGB colour.
    COLORREF GetCombinedColor() const { return (m_transparent ? 0x01000000u : 0u) + GetColor(); }
    // The check box's click: the mark and the flag are inverted.
    void ToggleTransparent() { m_transparent = !m_transparent; }

private:
    COLORREF m_colour;
    bool m_transparent;
    CWnd* m_parent;
};
