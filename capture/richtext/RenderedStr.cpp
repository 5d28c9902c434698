/*
 * Keeps a captured text as lines of runs, rescales it by arithmetic on stored base values, and
 * paints it through GDI+. SetScale reads the base fields and overwrites the current ones;
 * ResetScale copies the current ones back into the base. Draw passes over the same lines several
 * times: it measures them all, evens out their horizontal scales, and only then paints, because
 * one line's final scale can depend on the measurements of others.
 */
#include "capture/richtext/RenderedStr.h"

#include "platform/gdi/DC.h"
#include "platform/gdi/GdiConstants.h"
#include "platform/gdiplus/Brush.h"
#include "platform/gdiplus/Graphics.h"
#include "platform/gdiplus/Pen.h"

#include <cmath>

RenderedStr::RenderedStr() = default;

RenderedStr::RenderedStr(const RenderedStr& other)
    : m_sourceText(other.m_sourceText)
    , m_maxWidth(other.m_maxWidth)
    , m_maxWidthF(other.m_maxWidthF)
    , m_scaled(other.m_scaled)
    , m_effectiveFactor(other.m_effectiveFactor)
    , m_baseHeight(other.m_baseHeight)
    , m_opacity(other.m_opacity)
{
    m_lines.reserve(other.m_lines.size());
    for (const auto& line : other.m_lines)
        m_lines.push_back(std::make_unique<RenderedLine>(*line));
}

RenderedStr::~RenderedStr() = default;

void RenderedStr::SetSourceText(const std::u16string& text)
{
    m_sourceText = text;
    m_lines.clear();
}

void RenderedStr::ComputeMaxWidth()
{
    m_maxWidth = 0;
    for (const auto& line : m_lines)
        m_maxWidth = std::max(m_maxWidth, line->m_width);
    m_maxWidthF = float(m_maxWidth);
}

void RenderedStr::SetScale(float factor)
{
    if (factor == 1.0f)
        return;
    // Remembers the first line's height before scaling overwrites it, so that m_effectiveFactor is
    // the ratio reached after rounding down: 210 at factor 1.33 becomes 279, and 279 / 210 is
    // about 1.3286.
    if (m_baseHeight == 0 && !m_lines.empty())
        m_baseHeight = m_lines.front()->m_lineFormat.yHeight;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        RenderedLine& line = *m_lines[i];
        line.m_lineFormat.yHeight = LONG(std::floor(line.m_baseFormatHeight * factor));
        if (i == 0 && m_baseHeight != 0)
            m_effectiveFactor = float(line.m_lineFormat.yHeight) / float(m_baseHeight);
        int width = 0;
        for (const auto& run : line.m_runs) {
            run->m_format.yHeight = LONG(std::floor(run->m_baseFormatHeight * factor));
            run->m_pixelHeight = int(run->m_basePixelHeight * factor);
            run->m_x = run->m_baseX * factor;
            run->m_y = run->m_baseY * factor;
            // Each run is rounded down before the sum, so the line width matches its runs: two
            // runs of 15 at factor 1.5 give 22 + 22 = 44, not 45.
            run->m_width = int(std::floor(run->m_baseWidth * factor));
            width += run->m_width;
        }
        line.m_width = width;
    }
    ComputeMaxWidth();
    m_scaled = true;
}

void RenderedStr::ResetScale()
{
    // Zero means SetScale has recorded no height since the last reset, so nothing is adopted.
    // Otherwise a height of 200 scaled to 300 becomes the base, and a later SetScale(1.5) gives
    // 450.
    if (m_baseHeight == 0)
        return;
    for (const auto& line : m_lines) {
        line->m_baseFormatHeight = line->m_lineFormat.yHeight;
        for (const auto& run : line->m_runs) {
            run->m_baseFormatHeight = run->m_format.yHeight;
            run->m_basePixelHeight = run->m_pixelHeight;
            run->m_baseX = run->m_x;
            run->m_baseY = run->m_y;
            run->m_baseWidth = run->m_width;
        }
    }
    m_effectiveFactor = 1.0f;
    m_baseHeight = 0;
}

void RenderedStr::Draw(CDC* dc, const RECT& box, COLORREF fillColour, COLORREF borderColour, bool drawFrame)
{
    if (!dc)
        return;
    Gdiplus::Graphics graphics(dc);
    const Gdiplus::GraphicsState state = graphics.Save();
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
    const bool printing = dc->IsPrinting();
    // Our printer contexts measure text in the same logical units as the
    // screen, so the page scale stays 1 and the screen metrics apply.
    const float pageScale = 1.0f;
    float dpiY = float(dc->GetDeviceCaps(LOGPIXELSY));
    if (dpiY <= 0)
        dpiY = 96;

    const float width = float(box.right - box.left);
    const float height = float(box.bottom - box.top);
    if (drawFrame) {
        // A nonzero high byte means no colour, and that part is left out. The fill comes second
        // and covers the inner half of the border, whose pen is centred on the edge.
        if ((borderColour & 0xFF000000) == 0) {
            Gdiplus::Pen pen(
                Gdiplus::Color(255, GetRValue(borderColour), GetGValue(borderColour), GetBValue(borderColour)), 4.0f);
            graphics.DrawRectangle(&pen, 0, 0, width, height);
        }
        if ((fillColour & 0xFF000000) == 0) {
            Gdiplus::SolidBrush fill(
                Gdiplus::Color(255, GetRValue(fillColour), GetGValue(fillColour), GetBValue(fillColour)));
            graphics.FillRectangle(&fill, 0, 0, width, height);
        }
    }

    for (const auto& line : m_lines)
        line->Measure(graphics, dc, dpiY, pageScale);

    // A wrapped paragraph takes the horizontal scale of its widest line.
    for (size_t first = 0; first < m_lines.size();) {
        size_t last = first + 1;
        while (last < m_lines.size() && m_lines[last]->m_continuation)
            ++last;
        size_t widest = first;
        for (size_t i = first + 1; i < last; ++i)
            if (m_lines[i]->m_width > m_lines[widest]->m_width)
                widest = i;
        for (size_t i = first; i < last; ++i)
            m_lines[i]->m_horizontalScale = m_lines[widest]->m_horizontalScale;
        first = last;
    }
    // Placeholder lines stay out of the mean and then receive it: scales 0.96 and 1.0 give them
    // 0.98. With nothing but placeholders the mean is 0 and they keep the scale they have.
    float scaleSum = 0;
    int counted = 0;
    for (const auto& line : m_lines) {
        if (!line->m_placeholder) {
            scaleSum += line->m_horizontalScale;
            ++counted;
        }
    }
    const float mean = counted ? scaleSum / float(counted) : 0;
    if (mean > 0)
        for (const auto& line : m_lines)
            if (line->m_placeholder)
                line->m_horizontalScale = mean;

    float y = 0;
    for (const auto& line : m_lines) {
        line->Draw(graphics, dc, dpiY, pageScale, printing, y, m_opacity);
        y += line->m_height;
    }
    graphics.Restore(state);
}
