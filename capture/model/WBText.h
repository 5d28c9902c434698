#pragma once
// CWBText: the text box of a page. Its content is rich text (RTF), or, for boxes made by older
// versions, plain text drawn with one font. The box never lays its text out itself: the
// rich-text engine (RichTextEngine.h) loads it into a hidden editor and captures the layout,
// which the drawing context then draws.

#include "capture/model/TextObjectProps.h"
#include "capture/model/WBObject.h"
#include "platform/gdi/GdiTypes.h"

#include <memory>
#include <string_view>
#include <vector>

class RenderedStr;

// What the in-place editor hands back for a text box (ApplyEditResult).
struct STextEditResult {
    CPoint anchor;
    LOGFONTW font;
    int32_t angle = 0;
    uint32_t textColour = 0;
    uint32_t fillColour = 0;
    uint32_t borderColour = 0;
    CRect rect; // all four 0: the box keeps its rectangle
    CString text;
};

// Keeps a link only when it starts with a known prefix and is longer than it; cut before its
// first white space unless it is a file link.
CString NormalizeHyperlink(const CString& link);

class CWBText : public CWBObject {
    DECLARE_SERIAL(CWBText)
public:
    // The text-handling revision that new texts follow.
    static constexpr int32_t kCurrentRevisionMajor = 2;
    static constexpr int32_t kCurrentRevisionMinor = 4;
    // Text sizes refer to a page this many units wide.
    static constexpr int kReferenceWidth = 507;
    // A colour with a top byte other than 0 is no colour.
    static constexpr uint32_t kNoColour = 0x1000000;
    CWBText();
    CWBText(uint32_t objectId, int anchorX, int anchorY, int left, int top, int right, int bottom, const CString& text,
        uint32_t textColour, uint32_t fillColour, uint32_t borderColour, const LOGFONTW& font, int32_t angle);
    // The copy Clone makes: text, font, colours and box; layouts, flags and revision start empty.
    CWBText(uint32_t newObjectId, const CWBText& source);
    ~CWBText() override;

    // Rich text holds "\rtf1" at an index greater than 0 (normally right after the brace).
    static bool IsRtf(const CString& text);

    const CString& GetText() const { return m_text; }
    void SetText(const CString& text);
    bool IsRichText() const { return m_richText; }
    void SetRichText(bool on) { m_richText = on; }
    const LOGFONTW& GetFont() const { return m_font; }
    void SetFont(const LOGFONTW& font) { m_font = font; }
    // The font's face name up to its terminating zero.
    std::u16string_view GetFaceName() const;
    uint32_t GetTextColour() const { return m_textColour; }
    uint32_t GetFillColour() const { return m_fillColour; }
    uint32_t GetBorderColour() const { return m_borderColour; }
    void SetColours(uint32_t text, uint32_t fill, uint32_t border);
    int32_t GetCreationWidth() const { return m_creationWidth; }
    bool IsHiddenForEditing() const { return m_hiddenForEditing; }
    void SetHiddenForEditing(bool on) { m_hiddenForEditing = on; }
    bool IsConverted() const { return m_converted; }
    void SetConverted(bool on) { m_converted = on; }
    int32_t GetRevisionMajor() const { return m_revisionMajor; }
    int32_t GetRevisionMinor() const { return m_revisionMinor; }
    void SetRevision(int32_t major, int32_t minor);
    int GetZoomNumerator() const { return m_zoomNumerator; }
    int GetZoomDenominator() const { return m_zoomDenominator; }
    RenderedStr* GetMainLayout() const { return m_mainLayout.get(); }
    RenderedStr* GetSecondLayout() const { return m_secondLayout.get(); }
    // Drops both layouts: the next drawing prepares a new one.
    void DropLayouts();

    // The rich-edit zoom for a factor; always succeeds.
    bool SetZoomFromFactor(float factor);
    // Lays the text out into a new main layout (main set) or a second one.
    void BuildLayout(double sizeFactor, double positionDivisor, bool main, bool force);
    // Prepares the main layout for drawing at the context's zoom when there is none.
    void PrepareLayout(CWBDC* dc, int deviceWidth, int logicalWidth, bool main, bool force);
    // Plain text becomes RTF in the box's font, its height multiplied by the factor.
    void ConvertPlainToRtf(double heightFactor);
    // Legacy rescaling of older documents.
    void RescaleRtfFonts(double factor);
    void ConvertPlainForRescale(double factor, bool reread);
    // Writes the main layout's scale into the RTF before editing; the layout is re-based.
    void BakeLayoutScale();
    void ScaleLayout(float factor);
    bool IsLayoutScaled() const;
    void ApplyEditResult(const STextEditResult& result);
    // Sets a font's face name as a box keeps it (at most 31 characters).
    static void SetFontFaceName(LOGFONTW& font, std::u16string_view name);

    // Overrides, in the order of the base's table.
    void Serialize(CArchive& ar) override;
    bool Scale(const SWBPoint& centre, double factor, bool testOnly, bool allowSmall, const RECT& bounds,
        const SWBObjectProps* startProps) override;
    bool ApplyReceivedProps(const SWBReceivedProps& props) override;
    void Draw(CWBDC* dc, CWBArray* pageObjects, bool plain, int pageWidth, int pageHeight, bool showLinkMarks,
        bool selected, bool thinPoints, double zoom) override;
    int32_t GetType() const override { return kTypeText; }
    uint32_t GetEditCapabilities() const override { return kEditResizeWidth | kEditRotate; }
    void GetFrameMargins(CRect& logicalMargins, CRect& deviceMargins) const override;
    // The box with its border, whose pen is centred on the box's edge.
    CRect GetDrawnExtent() const override;
    CWBObject* Clone(uint32_t newObjectId) const override;
    CString GetHyperlink() const override;
    SWBObjectProps* CreateProps() const override;
    bool ApplyProps(const SWBObjectProps& props) override;
    bool IsText() const override { return true; }

private:
    void ReadFaceName(CArchive& ar);
    bool IsBelowRevision22() const;

    CString m_text;
    bool m_richText = false;
    LOGFONTW m_font;
    uint32_t m_textColour = 0;
    uint32_t m_fillColour = kNoColour;
    uint32_t m_borderColour = kNoColour;
    int32_t m_creationWidth = 0;
    int m_zoomNumerator = 0;
    int m_zoomDenominator = 0;
    std::shared_ptr<RenderedStr> m_mainLayout;
    std::shared_ptr<RenderedStr> m_secondLayout;
    // The picture of the rendered text that a drawing context may keep here.
    std::shared_ptr<void> m_cachedPicture;
    bool m_hiddenForEditing = false;
    int32_t m_revisionMajor = 0;
    int32_t m_revisionMinor = 0;
    bool m_converted = false;
    double m_opacity = 1.0;
};
