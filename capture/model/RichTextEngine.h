#pragma once
// IRichTextEngine: the rich-text work a text box hands to the layer that owns the rich-edit
// control and the layout capture (`CWBEdit`, `LayoutRichText`, `RenderedStr`). The object model
// lies below that layer, so a text box reaches it only through this interface, installed once
// by the program (and by tests with a fake). Without an engine, rich text keeps its bytes and
// whatever layout it has, and plain text is drawn line by line with its font.
//
// Layouts are handed out as shared pointers whose deleter the engine chose, so the model can
// own and free a `RenderedStr` without knowing its type. A text box never shares its layouts:
// snapshots take deep copies.

#include "platform/base/Rect.h"
#include "platform/base/String.h"
#include "platform/gdi/GdiTypes.h"

#include <cstdint>
#include <memory>

class RenderedStr;

struct SRichTextLayoutRequest {
    CString text; // the RTF
    LOGFONTW font; // the default font of the hidden editor
    uint32_t textColour = 0;
    uint32_t fillColour = 0;
    CRect deviceRect; // where the hidden editor lies, in device units
    // The hidden editor's zoom (EM_SETZOOM); 0 / 0 leaves it off.
    int zoomNumerator = 0;
    int zoomDenominator = 0;
    // LayoutRichText's factors: heights are multiplied by sizeFactor / positionDivisor and
    // positions divided by positionDivisor.
    double sizeFactor = 1.0;
    double positionDivisor = 1.0;
    double opacity = 1.0;
};

class IRichTextEngine {
public:
    virtual ~IRichTextEngine() = default;

    // Loads the text into a hidden editor and captures its layout; null when none can be made.
    virtual std::shared_ptr<RenderedStr> LayoutRichText(const SRichTextLayoutRequest& request) = 0;
    // The plain text an editor shows for the rich text.
    virtual CString GetPlainText(const CString& rtf) = 0;
    // The RTF an editor writes for plain text set in one font and colour.
    virtual CString ConvertPlainToRtf(const CString& plain, const LOGFONTW& font, uint32_t textColour) = 0;
    // The RTF with every character's height multiplied by the factor (rounded down).
    virtual CString ScaleFontHeights(const CString& rtf, double factor) = 0;

    // RenderedStr operations (Part names): a deep copy, SetScale, ResetScale, the scaled flag
    // and the effective factor.
    virtual std::shared_ptr<RenderedStr> CopyLayout(const RenderedStr& layout) = 0;
    virtual void SetScale(RenderedStr& layout, float factor) = 0;
    virtual void ResetScale(RenderedStr& layout) = 0;
    virtual bool IsScaled(const RenderedStr& layout) const = 0;
    virtual void SetScaled(RenderedStr& layout, bool scaled) = 0;
    virtual float GetEffectiveFactor(const RenderedStr& layout) const = 0;
};

// The program's engine; null until one is installed. Installing replaces the previous one.
IRichTextEngine* GetRichTextEngine();
void SetRichTextEngine(IRichTextEngine* engine);
