#pragma once
// One run of a laid-out text: consecutive characters of one line in one
// character format, with its position and width as the rich-edit control
// placed them. The base values are the unscaled ones SetScale scales from.

#include "platform/richtext/RichEditFormats.h"

#include <memory>
#include <string>

namespace Gdiplus {
class Font;
}

class RenderedSubStr {
public:
    RenderedSubStr();
    RenderedSubStr(const RenderedSubStr& other);
    RenderedSubStr& operator=(const RenderedSubStr&) = delete;
    virtual ~RenderedSubStr();

    std::u16string m_text; // the placeholder run holds one space
    CHARFORMATW m_format; // height already multiplied by the layout's size factor
    int m_pixelHeight = 0;
    float m_x = 0, m_y = 0;
    float m_baseX = 0, m_baseY = 0;
    int m_width = 0;
    int m_baseWidth = 0;
    int m_baseFormatHeight = 0;
    int m_basePixelHeight = 0;
    int m_lastX = 0, m_lastY = 0;
    int m_startIndex = 0;

    // Made by measuring and dropped after drawing; never copied.
    std::unique_ptr<Gdiplus::Font> m_font;
    float m_baselineOffset = 0;
    float m_measuredWidth = 0;
    float m_screenWidth = 0;
    float m_screenHeight = 0;
};

// True when the two format records agree in every field that shapes a run
// (the face name compared without regard to case).
bool SameRunFormat(const CHARFORMATW& a, const CHARFORMATW& b);
