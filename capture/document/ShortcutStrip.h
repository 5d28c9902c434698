#pragma once
// The shortcut strip printed on the board: a column of buttons the marker
// taps instead of drawing. Where it lies on the board (two taps of its
// corners calibrate it) and whether it is in use are kept as integer
// settings of the board ("StripEnabled", "StripUpperLeftX", ...). Its buttons
// repeat the receiver's own buttons, top to bottom: new page, duplicate page,
// print page, send, record, calibrate. GUI-free.

#include "platform/base/Rect.h"

#include <array>
#include <cstdint>
#include <functional>

class CShortcutStrip {
public:
    // The buttons by the device button code each stands for, top to bottom.
    static constexpr std::array<int, 6> kButtons { 2, 4, 8, 16, 32, 64 };
    static constexpr const char16_t* kButtonLabels[6]
        = { u"New Page", u"Duplicate", u"Print Page", u"Send", u"Record", u"Calibrate" };

    using Reader = std::function<bool(const char16_t* name, int& value)>;
    using Writer = std::function<void(const char16_t* name, int value)>;

    // Reads the settings: disabled, or a strip without area, leaves it off and empty.
    void Load(const Reader& read);
    void SetWriter(Writer write) { m_write = std::move(write); }

    bool IsEnabled() const { return m_enabled; }
    // Stores "StripEnabled".
    void SetEnabled(bool enabled);
    const CRect& GetRect() const { return m_rect; }
    // Stores the four corner values.
    void SetRect(const CRect& rect);

    // The button of the strip at a board point: its device button code, 0 outside every button.
    static int ButtonAt(const CRect& strip, int x, int y);
    // The rectangle of button index 0..5 within the strip.
    static CRect ButtonRect(const CRect& strip, int index);

private:
    void Write(const char16_t* name, int value) const;

    bool m_enabled = false;
    CRect m_rect;
    Writer m_write;
};
