#pragma once
// One line of a laid-out text as the rich-edit control broke it, with its runs
// left to right and what measuring found for drawing.

#include "capture/richtext/RenderedSubStr.h"

#include <memory>
#include <vector>

class CDC;
namespace Gdiplus {
class Graphics;
class Brush;
class StringFormat;
}

class RenderedLine {
public:
    RenderedLine();
    RenderedLine(const RenderedLine& other);
    RenderedLine& operator=(const RenderedLine&) = delete;
    virtual ~RenderedLine();

    // Measures every run with its font; sets the height and, when printing,
    // the corrections between screen and printer widths.
    void Measure(Gdiplus::Graphics& graphics, CDC* dc, float dpiY, float pageScale);
    void Draw(
        Gdiplus::Graphics& graphics, CDC* dc, float dpiY, float pageScale, bool printing, float lineY, double opacity);
    int RunWidthSum() const;

    bool m_continuation = false;
    bool m_placeholder = false;
    float m_horizontalScale = 1.0f;
    float m_verticalScale = 1.0f;
    bool m_rightToLeft = false;
    CHARFORMATW m_lineFormat;
    int m_bullet = 0;
    int m_width = 0;
    float m_height = 0;
    int m_baseFormatHeight = 0;
    int m_alignment = 0; // 0 left or justified, 1 centre, 2 right
    int m_startIndent = 0; // twips
    std::vector<std::unique_ptr<RenderedSubStr>> m_runs;
};

// The string format runs are measured and drawn with: generic typographic
// with trailing spaces measured.
const Gdiplus::StringFormat& RunStringFormat();
