/*
 * Measures and draws one line of rich text made of runs, each with its own font, colour and
 * baseline. Measure creates the runs' fonts and records their sizes; Draw uses those fonts and
 * then releases them, so every Draw needs a Measure before it. For print, Measure compares the new
 * widths with those kept from the last screen pass, so the line must have been measured for the
 * screen first.
 */
#include "capture/richtext/RenderedLine.h"

#include "capture/richtext/RichTextLayout.h"

#include "platform/gdi/DC.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Font.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Matrix.h"

#include <algorithm>
#include <cmath>

namespace {
// Without this flag GDI+ leaves blanks at the end of a string out of the measured width, and a run
// ending in a blank would come out too narrow.
constexpr int kMeasureTrailingSpaces = 0x0800;
// The gap between a bullet and its text: a blank's advance, about a quarter of the line spacing.
constexpr float kBulletGap = 0.24f;
}

const Gdiplus::StringFormat& RunStringFormat()
{
    // Built once, on the first call, and shared by Measure and Draw, so text is drawn under the
    // same rules it was measured with.
    static const Gdiplus::StringFormat format(
        Gdiplus::StringFormatFlagsNoFitBlackBox | Gdiplus::StringFormatFlagsNoClip | kMeasureTrailingSpaces);
    return format;
}

RenderedLine::RenderedLine() = default;

// The runs are held by unique pointers, so they are cloned one by one in the body. A new field
// must be added to this list by hand or copies lose its value.
RenderedLine::RenderedLine(const RenderedLine& other)
    : m_continuation(other.m_continuation)
    , m_placeholder(other.m_placeholder)
    , m_horizontalScale(other.m_horizontalScale)
    , m_verticalScale(other.m_verticalScale)
    , m_rightToLeft(other.m_rightToLeft)
    , m_lineFormat(other.m_lineFormat)
    , m_bullet(other.m_bullet)
    , m_width(other.m_width)
    , m_height(other.m_height)
    , m_baseFormatHeight(other.m_baseFormatHeight)
    , m_alignment(other.m_alignment)
    , m_startIndent(other.m_startIndent)
{
    m_runs.reserve(other.m_runs.size());
    for (const auto& run : other.m_runs)
        m_runs.push_back(std::make_unique<RenderedSubStr>(*run));
}

RenderedLine::~RenderedLine() = default;

int RenderedLine::RunWidthSum() const
{
    int sum = 0;
    for (const auto& run : m_runs)
        sum += run->m_width;
    return sum;
}

void RenderedLine::Measure(Gdiplus::Graphics& graphics, CDC* dc, float dpiY, float pageScale)
{
    const bool printing = dc && dc->IsPrinting();
    float lineAscent = 0;
    CreateRunFont(graphics, m_lineFormat, dpiY, pageScale, &lineAscent);
    m_height = 0;
    float measuredSum = 0, screenWidthSum = 0, screenHeightSum = 0, heightSoFarSum = 0;
    for (const auto& run : m_runs) {
        float ascent = 0;
        run->m_font = CreateRunFont(graphics, run->m_format, dpiY, pageScale, &ascent);
        // Lowers smaller runs onto the line's common baseline: with a line ascent of 12 and a run
        // ascent of 9 the run is drawn 3 lower.
        run->m_baselineOffset = lineAscent - ascent;
        // The font is set before this test, so an empty first run can still carry the bullet in
        // Draw.
        if (run->m_text.empty() || !run->m_font)
            continue;
        Gdiplus::RectF box;
        graphics.MeasureString(run->m_text.c_str(), int(run->m_text.size()), run->m_font.get(), Gdiplus::PointF(0, 0),
            &RunStringFormat(), &box);
        run->m_measuredWidth = box.Width;
        m_height = std::max(m_height, box.Height);
        // A print pass leaves the screen sizes alone, since they are the target of the scale
        // below: 210 on screen against 200 measured gives 1.05.
        if (!printing) {
            run->m_screenWidth = box.Width;
            run->m_screenHeight = box.Height;
        }
        measuredSum += run->m_measuredWidth;
        screenWidthSum += run->m_screenWidth;
        screenHeightSum += run->m_screenHeight;
        heightSoFarSum += m_height;
    }
    if (std::fabs(measuredSum) > 0.0001f) {
        m_horizontalScale = 1.0f;
        if (printing) {
            m_horizontalScale = screenWidthSum / measuredSum;
            if (heightSoFarSum > 0)
                m_verticalScale = screenHeightSum / heightSoFarSum;
        }
    }
}

void RenderedLine::Draw(
    Gdiplus::Graphics& graphics, CDC* dc, float dpiY, float pageScale, bool printing, float lineY, double opacity)
{
    (void)dc, (void)dpiY, (void)pageScale;
    const float h = m_horizontalScale > 0 ? m_horizontalScale : 1.0f;
    graphics.ResetTransform();
    graphics.ScaleTransform(h, h);
    // Clamped before the cast, because a BYTE would wrap: an opacity of 1.2 gives 306, which
    // becomes 255 and not 50.
    const BYTE alpha = BYTE(std::clamp(int(opacity * 255), 0, 255));
    COLORREF brushColour = 0;
    auto brush = std::make_unique<Gdiplus::SolidBrush>(Gdiplus::Color(alpha, 0, 0, 0));
    for (size_t i = 0; i < m_runs.size(); ++i) {
        RenderedSubStr& run = *m_runs[i];
        const COLORREF colour = run.m_format.crTextColor & 0xFFFFFF;
        if (colour != brushColour) {
            brush = std::make_unique<Gdiplus::SolidBrush>(
                Gdiplus::Color(alpha, GetRValue(colour), GetGValue(colour), GetBValue(colour)));
            brushColour = colour;
        }
        if (i == 0 && m_bullet && run.m_font) {
            // The dot the editor draws: a third of the line's spacing across, centred on the
            // line's half height, a blank's width before the text.
            const float H = printing ? m_height : run.m_font->GetHeight(dpiY);
            // Divided by h because the transform multiplies by it again: 210 / 1.05 is 200, which
            // lands at 210.
            const float x = printing ? run.m_x / h : run.m_x;
            const float y = printing ? lineY : run.m_y;
            float diameter = H / 3.0f;
            float left = x - kBulletGap * H - diameter;
            // Keeps the dot on the page when the indent is small. With H = 30 and x = 12, left
            // would be 12 - 7.2 - 10 = -5.2, so the dot moves to 0 and shrinks from 10 to 6.
            if (left < 0) {
                left = 0;
                diameter = std::min(diameter, 0.5f * x);
            }
            graphics.FillEllipse(brush.get(), left, y + 0.5f * H - 0.5f * diameter, diameter, diameter);
        }
        if (run.m_font && !run.m_text.empty() && run.m_text != u" ") {
            float x = run.m_x, y = run.m_y + run.m_baselineOffset;
            if (printing) {
                x = run.m_x / h;
                const float v = m_verticalScale > 0 ? m_verticalScale : 1.0f;
                y = m_rightToLeft ? run.m_y / v + run.m_baselineOffset : lineY + run.m_baselineOffset;
            }
            graphics.DrawString(run.m_text.c_str(), int(run.m_text.size()), run.m_font.get(), Gdiplus::PointF(x, y),
                &RunStringFormat(), brush.get());
        }
        // Drops the font once the run is drawn; a second Draw without a new Measure would find
        // none and skip the run.
        run.m_font.reset();
    }
    graphics.ResetTransform();
}
