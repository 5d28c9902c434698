#pragma once
// A text laid out by the rich-edit control and captured line by line and run
// by run (LayoutRichText). It is measured and drawn from the captured layout
// alone, rescaled for a new zoom without a new layout, and copied whole into
// the text object's snapshots.

#include "capture/richtext/RenderedLine.h"

#include "platform/base/WinTypes.h"

#include <memory>
#include <string>
#include <vector>

struct RECT;

class RenderedStr {
public:
    RenderedStr();
    RenderedStr(const RenderedStr& other); // a deep copy
    RenderedStr& operator=(const RenderedStr&) = delete;
    virtual ~RenderedStr();

    // Stores the rich text the control held and deletes all lines.
    void SetSourceText(const std::u16string& text);
    // Draws the text with its top-left corner at the origin; box gives the
    // size. The caller has moved the origin to the box and turned it.
    void Draw(CDC* dc, const RECT& box, COLORREF fillColour, COLORREF borderColour, bool drawFrame);
    // Scales from the base values (calls do not add up); 1.0 changes nothing.
    void SetScale(float factor);
    // Makes the current values the new base.
    void ResetScale();
    void ComputeMaxWidth();

    std::u16string m_sourceText;
    std::vector<std::unique_ptr<RenderedLine>> m_lines;
    int m_maxWidth = 0;
    float m_maxWidthF = 0;
    bool m_scaled = false;
    float m_effectiveFactor = 1.0f;
    int m_baseHeight = 0;
    double m_opacity = 1.0;
};
