#pragma once
// CFontDialog: the system font dialog (screen fonts, scalable only, with effects): face, style,
// size in points and underline, with a sample. The face list is the machine's scalable faces
// plus the font's own face when the machine lacks it: a text keeps the face it was written
// with (its file names it) and is drawn with the face the desktop substitutes, so the person
// sees that name chosen, and OK without a change keeps it.

#include "platform/ui/WinDefs.h"

#include <string>

class CWnd;

class CFontDialog {
public:
    enum : UINT {
        // The controls of the system's font dialog template.
        IDC_FONT_UNDERLINE = 1041,
        IDC_FONT_SAMPLE = 1092,
        IDC_FONT_FACE = 1136,
        IDC_FONT_STYLE = 1137,
        IDC_FONT_SIZE = 1138,
    };
    static constexpr int kMinPoints = 1;
    static constexpr int kMaxPoints = 500;

    struct SFont {
        std::u16string face;
        int points = 12;
        bool bold = false;
        bool italic = false;
        bool underline = false;
    };

    explicit CFontDialog(SFont initial, CWnd* parent = nullptr);
    // IDOK (the font chosen is in GetFont) or IDCANCEL.
    int DoModal();
    const SFont& GetFont() const { return m_font; }

private:
    SFont m_font;
    CWnd* m_parent;
};
