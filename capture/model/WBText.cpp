/*
 * Keeps a text box either as RTF or as plain text with one font, and draws RTF from a layout made
 * by the rich text engine. The first Draw without a main layout prepares one, and this may rewrite
 * plain or old text as RTF, so drawing can change the object itself. Text, RTF flag, layouts and
 * cached picture must stay in step: SetText drops the layouts when the text differs but leaves the
 * flag to its caller, while SetColours drops only the picture. Resizing works from the snapshot
 * taken at the start of a drag and writes the new font sizes into the text, which is what
 * Serialize stores.
 */
#include "capture/model/WBText.h"

#include "capture/model/DocumentVersion.h"
#include "capture/model/RichTextEngine.h"
#include "capture/model/WBDC.h"
#include "capture/model/WBDocument.h"
#include "platform/base/Archive.h"
#include "platform/base/RoundToInt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

IMPLEMENT_SERIAL(CWBText, CWBObject, 0)

namespace {

// The face name field holds 32 characters with its terminating zero.
constexpr size_t kMaxFaceName = LF_FACESIZE - 1;

// Clears the whole field first, so no tail of a longer former name remains, and cuts the name to
// 31 characters. The name must not be a view into this same font, because the clearing would wipe
// it before it is copied.
void SetFaceName(LOGFONTW& font, std::u16string_view name)
{
    std::fill(std::begin(font.lfFaceName), std::end(font.lfFaceName), u'\0');
    const size_t n = std::min(name.size(), kMaxFaceName);
    std::copy_n(name.begin(), n, font.lfFaceName);
}

// The search ends with the field, so a name without a terminating zero gives all 32 characters and
// is not read past its end.
std::u16string_view StoredFaceName(const LOGFONTW& font)
{
    const auto* end = std::find(std::begin(font.lfFaceName), std::end(font.lfFaceName), u'\0');
    return std::u16string_view(font.lfFaceName, static_cast<size_t>(end - std::begin(font.lfFaceName)));
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

// The product is formed in double, so large factors cannot overflow an int. A zero denominator
// gives -1 instead of a division.
int TextMulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const double exact = static_cast<double>(number) * numerator / denominator;
    return RoundToInt(exact);
}

} // namespace

CString NormalizeHyperlink(const CString& link)
{
    if (link.IsEmpty())
        return link;
    std::u16string_view text = link.view();
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    static constexpr std::u16string_view kPrefixes[]
        = { u"http://", u"https://", u"ftp://", u"www.", u"gotopage://", u"file:///" };
    for (std::u16string_view prefix : kPrefixes) {
        if (text.size() <= prefix.size() || text.substr(0, prefix.size()) != prefix)
            continue;
        // File paths may contain blanks, so only the ends are trimmed here.
        if (prefix == u"file:///")
            return CString(text);
        const auto blank = std::find_if(text.begin(), text.end(), IsBlank);
        return CString(std::u16string_view(text.data(), static_cast<size_t>(blank - text.begin())));
    }
    return CString();
}

CWBText::CWBText() = default;

CWBText::CWBText(uint32_t objectId, int anchorX, int anchorY, int left, int top, int right, int bottom,
    const CString& text, uint32_t textColour, uint32_t fillColour, uint32_t borderColour, const LOGFONTW& font,
    int32_t angle)
    : CWBObject(objectId, anchorX, anchorY, left, top, right, bottom, 0)
    , m_text(text)
    , m_richText(IsRtf(text))
    , m_font(font)
    , m_textColour(textColour)
    , m_fillColour(fillColour)
    , m_borderColour(borderColour)
    , m_creationWidth(static_cast<int32_t>(static_cast<int64_t>(right) - left))
{
    m_angle = angle;
    // Written again over the copied font, so that the name is sure to end in a zero and nothing is
    // left behind it.
    SetFaceName(m_font, StoredFaceName(font));
}

// Layouts and the cached picture are not taken over: the copy makes its own when it is first
// drawn. Clone adds the hyperlink.
CWBText::CWBText(uint32_t newObjectId, const CWBText& source)
    : CWBObject(newObjectId, source)
    , m_text(source.m_text)
    , m_richText(source.m_richText)
    , m_font(source.m_font)
    , m_textColour(source.m_textColour)
    , m_fillColour(source.m_fillColour)
    , m_borderColour(source.m_borderColour)
    , m_creationWidth(source.m_creationWidth)
{
}

CWBText::~CWBText() = default;

// The mark must not stand at the very start, since in RTF an opening brace comes before it:
// "{\rtf1" is found at 1 and counts, a text that begins with the mark itself does not.
bool CWBText::IsRtf(const CString& text)
{
    const size_t at = text.view().find(u"\\rtf1");
    return at != std::u16string_view::npos && at > 0;
}

// The RTF flag is not touched here. A caller whose new text may be of the other kind must set it
// from IsRtf afterwards, as ApplyEditResult does.
void CWBText::SetText(const CString& text)
{
    if (text != m_text)
        DropLayouts();
    m_text = text;
}

void CWBText::SetColours(uint32_t text, uint32_t fill, uint32_t border)
{
    // The picture of the rendered text shows the old colours.
    if (text != m_textColour || fill != m_fillColour || border != m_borderColour)
        m_cachedPicture.reset();
    m_textColour = text;
    m_fillColour = fill;
    m_borderColour = border;
}

void CWBText::SetRevision(int32_t major, int32_t minor)
{
    m_revisionMajor = major;
    m_revisionMinor = minor;
}

void CWBText::DropLayouts()
{
    m_mainLayout.reset();
    m_secondLayout.reset();
    m_cachedPicture.reset();
}

// Turns the factor into a fraction in thousandths for the layout request: 0.5 gives 500/1000, 1
// gives 0/0 and 1.5 gives 1501/1001. Results are held between 0.02 and about 50, and zero or
// negative finite factors end at the lower limit.
bool CWBText::SetZoomFromFactor(float factor)
{
    // Widened from single precision, as the control's callers always computed it.
    constexpr double kStep = static_cast<double>(0.999001f);
    double scaled = std::trunc(static_cast<double>(factor) * 1000.0);
    // Clamped before the cast, because converting a double outside the range of int is undefined.
    // Infinity and NaN take the upper limit.
    int v = std::isfinite(scaled) ? static_cast<int>(std::clamp(scaled, -1.0e9, 1.0e9)) : 50000;
    if (v > 50000)
        v = 50000;
    if (v < 20) {
        m_zoomNumerator = 20;
        m_zoomDenominator = 1000;
    } else if (v == 1000) {
        m_zoomNumerator = 0;
        m_zoomDenominator = 0;
    } else if (v < 1000) {
        m_zoomNumerator = v;
        m_zoomDenominator = 1000;
    } else {
        m_zoomNumerator = static_cast<int>(std::trunc(v / kStep));
        m_zoomDenominator = 1001;
    }
    return true;
}

// A main layout always starts from nothing and drops the second one too. A second layout is kept
// if it exists, unless force is set. Without an engine the old layouts are still dropped, but none
// takes their place.
void CWBText::BuildLayout(double sizeFactor, double positionDivisor, bool main, bool force)
{
    IRichTextEngine* engine = GetRichTextEngine();
    if (main) {
        DropLayouts();
    } else {
        if (force)
            m_secondLayout.reset();
        if (m_secondLayout)
            return;
        // Draw prefers the second layout, so a picture rendered from the main one would be out of
        // date.
        m_cachedPicture.reset();
    }
    if (!engine)
        return;
    SRichTextLayoutRequest request;
    request.text = m_text;
    request.font = m_font;
    request.textColour = m_textColour;
    request.fillColour = m_fillColour;
    // The hidden editor works at device resolution: the box scaled by the position divisor.
    auto toDevice = [positionDivisor](LONG v) { return static_cast<LONG>(RoundToInt(v * positionDivisor)); };
    request.deviceRect
        = CRect(toDevice(m_rect.left), toDevice(m_rect.top), toDevice(m_rect.right), toDevice(m_rect.bottom));
    request.zoomNumerator = m_zoomNumerator;
    request.zoomDenominator = m_zoomDenominator;
    request.sizeFactor = sizeFactor;
    request.positionDivisor = positionDivisor;
    request.opacity = m_opacity;
    (main ? m_mainLayout : m_secondLayout) = engine->LayoutRichText(request);
}

// 1.9 and 2.1 are below, 2.2 and 2.3 are not.
bool CWBText::IsBelowRevision22() const
{
    // An unset revision is the current one.
    if (m_revisionMajor == 0 && m_revisionMinor == 0)
        return false;
    return m_revisionMajor < 2 || (m_revisionMajor == 2 && m_revisionMinor < 2);
}

// An existing main layout ends the call even when force is set, so DropLayouts must come first to
// get a new one. The call can change the rectangle, the text and the RTF flag, not only the
// layouts.
void CWBText::PrepareLayout(CWBDC* dc, int deviceWidth, int logicalWidth, bool main, bool force)
{
    if (m_mainLayout || !dc || m_text.IsEmpty() || logicalWidth <= 0 || deviceWidth <= 0)
        return;
    IRichTextEngine* engine = GetRichTextEngine();
    if (!engine)
        return;
    // The layout serves every later zoom. Made at the size of a view that is not laid out yet (a
    // document opened at start), its glyphs' advances would round to nothing and the text would
    // come back changed: it is made at one pixel per page unit at least.
    deviceWidth = std::max(deviceWidth, logicalWidth);
    const double zoomFactor = static_cast<double>(deviceWidth) / kReferenceWidth;
    // The box grows from its top left corner, which stays: with a logical width of 1014 the scale
    // is 2, and a box from 100 to 200 then ends at 300.
    if (m_revisionMajor == 2 && m_revisionMinor == 3 && m_fromSiblingDocument) {
        const double scale = static_cast<double>(logicalWidth) / 507;
        m_rect.right = RoundToInt(std::trunc(m_rect.left + (static_cast<double>(m_rect.right) - m_rect.left) * scale));
        m_rect.bottom = RoundToInt(std::trunc(m_rect.top + (static_cast<double>(m_rect.bottom) - m_rect.top) * scale));
    }
    const double heightFactor = static_cast<double>(deviceWidth) / logicalWidth;
    // RTF of these revisions is reduced to its plain text and written anew with the box's own font
    // and colour, so formatting inside the text is not kept.
    if (m_richText && IsBelowRevision22()) {
        m_text = engine->GetPlainText(m_text);
        ConvertPlainToRtf(heightFactor);
    } else if (!m_richText) {
        // Plain text is converted only for the main layout; a request for the second one leaves it
        // as it is.
        if (!main)
            return;
        ConvertPlainToRtf(heightFactor);
    }
    // Text converted here is laid out at the zoom as any other: the layout's heights are scaled
    // by the zoom, so positions measured without it would put the words on top of each other.
    SetZoomFromFactor(static_cast<float>(zoomFactor));
    // The zoom must be set before this call, which copies the numerator and denominator into the
    // request.
    BuildLayout(zoomFactor, static_cast<double>(deviceWidth) / logicalWidth, main, force);
}

// Expects plain text in m_text and leaves RTF there. The layouts are not dropped here;
// BuildLayout, which follows in PrepareLayout, sees to them. Without an engine neither text nor
// flags change.
void CWBText::ConvertPlainToRtf(double heightFactor)
{
    IRichTextEngine* engine = GetRichTextEngine();
    if (!engine)
        return;
    m_converted = true;
    m_richText = true;
    LOGFONTW font = m_font;
    // Only the local copy is scaled, so m_font keeps its height for later use. Truncation goes
    // toward zero: -13 at 1.5 becomes -19.
    font.lfHeight = static_cast<LONG>(std::trunc(font.lfHeight * heightFactor));
    // Plain text travels through the code page, as it does in files.
    const CString narrow = CString::FromAnsi(m_text.ToAnsi());
    m_text = engine->ConvertPlainToRtf(narrow, font, m_textColour);
}

// Multiplies the font heights inside the RTF and leaves the rectangle alone. The text must already
// be RTF, as the flag is set without a check.
void CWBText::RescaleRtfFonts(double factor)
{
    IRichTextEngine* engine = GetRichTextEngine();
    if (!engine)
        return;
    m_converted = true;
    m_richText = true;
    m_text = engine->ScaleFontHeights(m_text, factor);
    DropLayouts();
    // With the current revision the text is no longer taken for old RTF, which PrepareLayout would
    // reduce to plain text, losing the sizes just written.
    SetRevision(kCurrentRevisionMajor, kCurrentRevisionMinor);
    m_converted = false;
}

// Writes the text as RTF at the scaled font height. Set reread when m_text already holds RTF, so
// that its plain text is taken out first; otherwise the RTF codes themselves would be converted as
// text.
void CWBText::ConvertPlainForRescale(double factor, bool reread)
{
    IRichTextEngine* engine = GetRichTextEngine();
    if (!engine)
        return;
    m_converted = true;
    m_richText = true;
    if (reread)
        m_text = engine->GetPlainText(m_text);
    LOGFONTW font = m_font;
    font.lfHeight = static_cast<LONG>(std::trunc(font.lfHeight * factor));
    m_text = engine->ConvertPlainToRtf(CString::FromAnsi(m_text.ToAnsi()), font, m_textColour);
    DropLayouts();
    SetRevision(kCurrentRevisionMajor, kCurrentRevisionMinor);
    m_converted = false;
    // The box gets a tenth more width on the right: one from 100 to 300 then ends at 320.
    m_rect.right = RoundToInt(m_rect.right + std::trunc((static_cast<double>(m_rect.right) - m_rect.left) * 0.1));
}

// Moves the scale held by the main layout into the text's font heights. The factor has to be read
// before the layout's scale is reset, and the reset keeps the same scale from counting twice.
void CWBText::BakeLayoutScale()
{
    IRichTextEngine* engine = GetRichTextEngine();
    if (!m_richText || !m_mainLayout || !engine)
        return;
    const float factor = engine->GetEffectiveFactor(*m_mainLayout);
    m_text = engine->ScaleFontHeights(m_text, factor);
    engine->SetScaled(*m_mainLayout, false);
    engine->ResetScale(*m_mainLayout);
}

void CWBText::ScaleLayout(float factor)
{
    if (IRichTextEngine* engine = GetRichTextEngine(); engine && m_mainLayout) {
        engine->SetScale(*m_mainLayout, factor);
        // The picture was rendered at the former scale.
        m_cachedPicture.reset();
    }
}

std::u16string_view CWBText::GetFaceName() const { return StoredFaceName(m_font); }

bool CWBText::IsLayoutScaled() const
{
    IRichTextEngine* engine = GetRichTextEngine();
    return engine && m_mainLayout && engine->IsScaled(*m_mainLayout);
}

void CWBText::SetFontFaceName(LOGFONTW& font, std::u16string_view name) { SetFaceName(font, name); }

void CWBText::ApplyEditResult(const STextEditResult& result)
{
    m_anchor = result.anchor;
    m_font = result.font;
    // The name is read from the result's font, not from m_font, because SetFaceName clears its
    // target before copying.
    SetFaceName(m_font, StoredFaceName(result.font));
    m_angle = result.angle;
    SetColours(result.textColour, result.fillColour, result.borderColour);
    // An all-zero rectangle means that the edit brought no new one, and the box keeps its place.
    if (!(result.rect.left == 0 && result.rect.top == 0 && result.rect.right == 0 && result.rect.bottom == 0))
        m_rect = result.rect;
    SetText(result.text);
    m_richText = IsRtf(m_text);
}

// The length is measured in code page bytes, the same measure by which Serialize cuts the name
// when storing, so a character that takes two bytes counts twice.
void CWBText::ReadFaceName(CArchive& ar)
{
    CString face;
    ar >> face;
    // No writer makes a longer name: one in a file means the record is damaged.
    if (face.ToAnsi().size() > kMaxFaceName)
        throw CArchiveException(CArchiveException::badSchema);
    SetFaceName(m_font, face.view());
}

// Fields are read in the order in which they are stored, and the file's version decides which are
// present. Any change to the order or types on one side must be made on the other.
void CWBText::Serialize(CArchive& ar)
{
    CWBObject::Serialize(ar);
    if (ar.IsStoring()) {
        // Storing changes the object: an unset revision becomes the current one.
        if (m_revisionMajor == 0 && m_revisionMinor == 0)
            SetRevision(kCurrentRevisionMajor, kCurrentRevisionMinor);
        ar << m_textColour << m_text;
        ar << static_cast<int>(m_font.lfHeight) << static_cast<int>(m_font.lfWidth)
           << static_cast<int>(m_font.lfEscapement) << static_cast<int>(m_font.lfOrientation)
           << static_cast<int>(m_font.lfWeight) << m_font.lfItalic << m_font.lfUnderline << m_font.lfStrikeOut
           << m_font.lfCharSet << m_font.lfOutPrecision << m_font.lfClipPrecision << m_font.lfQuality
           << m_font.lfPitchAndFamily;
        // The narrow name keeps at most 31 characters.
        std::string face = CString(StoredFaceName(m_font)).ToAnsi();
        if (face.size() > kMaxFaceName)
            face.resize(kMaxFaceName);
        ar << CString::FromAnsi(face);
        ar << m_timeStamp << m_fillColour << m_borderColour << m_creationWidth << m_hyperlink;
        // A time stamp of -1 also tells the reader that a revision stands at the end of the
        // record.
        if (m_timeStamp == -1)
            ar << m_revisionMajor << m_revisionMinor;
        return;
    }

    const int version = DocumentLoadVersion;
    DWORD textColour;
    ar >> textColour >> m_text;
    m_textColour = textColour;
    int height, width, escapement, orientation, weight;
    ar >> height >> width >> escapement >> orientation >> weight;
    m_font.lfHeight = height;
    m_font.lfWidth = width;
    m_font.lfEscapement = escapement;
    m_font.lfOrientation = orientation;
    m_font.lfWeight = weight;
    ar >> m_font.lfItalic >> m_font.lfUnderline >> m_font.lfStrikeOut >> m_font.lfCharSet >> m_font.lfOutPrecision
        >> m_font.lfClipPrecision >> m_font.lfQuality >> m_font.lfPitchAndFamily;
    ReadFaceName(ar);
    bool revisionFollows = false;
    if (version >= 515) {
        int32_t marker;
        ar >> marker;
        revisionFollows = marker == -1;
        // The marker -1 is no time, so the stamp becomes 0; any other value is the stamp itself.
        m_timeStamp = revisionFollows ? 0 : marker;
    }
    if (version >= 781) {
        DWORD fill, border;
        ar >> fill >> border >> m_creationWidth;
        m_fillColour = fill;
        m_borderColour = border;
        m_richText = IsRtf(m_text);
    } else {
        m_fillColour = kNoColour;
        m_borderColour = kNoColour;
        m_creationWidth = 0;
        // Before version 781 the text counts as plain, whatever it contains.
        m_richText = false;
    }
    if (version >= 782)
        ar >> m_hyperlink;
    else
        m_hyperlink.Empty();
    if (revisionFollows)
        ar >> m_revisionMajor >> m_revisionMinor;
    // The text was read straight into m_text, past SetText, so layouts of a former text must be
    // dropped here.
    DropLayouts();
}

// The base class goes first, since the ratio for RTF is taken from the rectangle it leaves. A test
// run returns before font or text is touched.
bool CWBText::Scale(const SWBPoint& centre, double factor, bool testOnly, bool allowSmall, const RECT& bounds,
    const SWBObjectProps* startProps)
{
    if (!CWBObject::Scale(centre, factor, testOnly, allowSmall, bounds, startProps))
        return false;
    if (testOnly)
        return true;
    const auto* start = dynamic_cast<const SWBTextObjectProps*>(startProps);
    if (!m_richText) {
        // Starting from the snapshot keeps the steps of a drag from adding up: from height 20, a
        // step of 1.5 gives 30 and a following step of 2 gives 40, not 60.
        const LONG from = start ? start->font.lfHeight : m_font.lfHeight;
        m_font.lfHeight = RoundToInt(factor * from);
        return true;
    }
    if (!start)
        return true; // the sizes are baked into the RTF when editing begins
    m_text = start->text;
    const double startWidth = static_cast<double>(start->rect.right) - start->rect.left;
    if (startWidth == 0)
        return true;
    // Taken from the box's real widths instead of the factor: a box that was 100 wide and is now
    // 150 gives 1.5.
    const double ratio = (static_cast<double>(m_rect.right) - m_rect.left) / startWidth;
    IRichTextEngine* engine = GetRichTextEngine();
    if (!engine)
        return true;
    // Every step of a drag starts again from the layout the drag began with.
    m_mainLayout = start->layout ? engine->CopyLayout(*start->layout) : nullptr;
    m_cachedPicture.reset();
    // A change of at most one percent keeps the snapshot's text and the copied layout.
    if (std::fabs(ratio - 1) <= 0.01)
        return true;
    // The new size goes into the text itself: the file, the recovery copy, copies, the editor and
    // the meeting read the text, not the layout, and a resized box came back at its old size.
    double heightFactor = ratio;
    if (m_mainLayout) {
        engine->SetScale(*m_mainLayout, static_cast<float>(ratio));
        // The text takes the factor the engine reports for the layout, not the ratio asked for.
        heightFactor = engine->GetEffectiveFactor(*m_mainLayout);
    }
    m_text = engine->ScaleFontHeights(start->text, heightFactor);
    // The box is drawn again from that text: the text keeps its sizes in half points, and the
    // scaled layout showed sizes in between, which no file, copy or participant saw, and a line
    // could wrap elsewhere once the box was opened again.
    DropLayouts();
    return true;
}

// Only values present in the message are applied; a fill without a border leaves the border colour
// as it was.
bool CWBText::ApplyReceivedProps(const SWBReceivedProps& props)
{
    if (!CWBObject::ApplyReceivedProps(props))
        return false;
    if (props.fill || props.border)
        SetColours(m_textColour, props.fill.value_or(m_fillColour), props.border.value_or(m_borderColour));
    if (props.angle)
        m_angle = NormalizeAngle(*props.angle);
    if (props.text) {
        SetText(*props.text);
        m_richText = IsRtf(m_text);
    }
    return true;
}

void CWBText::Draw(CWBDC* dc, CWBArray*, bool, int, int, bool showLinkMarks, bool, bool, double zoom)
{
    if (!dc || (m_hiddenForEditing && dc->LeavesOutEditedText()))
        return;
    const bool linkIcon = showLinkMarks && !GetHyperlink().IsEmpty();
    const SIZE viewportExt = dc->GetViewportExt();
    const SIZE windowExt = dc->GetWindowExt();
    if (!m_mainLayout)
        PrepareLayout(dc, std::abs(viewportExt.cx), std::abs(windowExt.cx), true, false);
    // Comes before the test of the RTF flag, because preparing can turn plain text into RTF.
    // Without an engine the flag stays unset for plain text, and the lines below draw it directly.
    if (m_richText) {
        RenderedStr* layout = m_secondLayout ? m_secondLayout.get() : m_mainLayout.get();
        dc->DrawRichText(&m_text, &m_font, m_textColour, m_fillColour, m_borderColour, m_rect.left, m_rect.top,
            m_rect.right, m_rect.bottom, m_angle, linkIcon, &m_cachedPicture, layout, zoom);
        return;
    }
    LOGFONTW font = m_font;
    // The height is scaled in a copy for the current viewport width, so repeated drawing does not
    // change m_font.
    font.lfHeight = TextMulDiv(m_font.lfHeight, viewportExt.cx, kReferenceWidth);
    dc->DrawTextLines(&m_text, &font, m_textColour, m_anchor.x + 8, m_anchor.y, m_rect.left, m_rect.top, m_rect.right,
        m_rect.bottom, m_angle, linkIcon);
}

CRect CWBText::GetDrawnExtent() const
{
    constexpr int64_t kBorderReach = 3;
    return Grown(GetBoundingRect(), kBorderReach);
}

void CWBText::GetFrameMargins(CRect& logicalMargins, CRect& deviceMargins) const
{
    logicalMargins.SetRectEmpty();
    deviceMargins = CRect(15, 5, 15, 8);
}

// The caller owns the copy. The hyperlink is taken as stored, not in its normalized form.
CWBObject* CWBText::Clone(uint32_t newObjectId) const
{
    auto* copy = new CWBText(newObjectId, *this);
    copy->m_hyperlink = m_hyperlink;
    return copy;
}

// The stored link stays untouched, so one that is not recognized is still saved with the document
// but reads as empty here.
CString CWBText::GetHyperlink() const { return NormalizeHyperlink(m_hyperlink); }

// The caller owns the snapshot. It gets its own copy of the layout, because ScaleLayout changes
// the object's layout in place and Scale must find the one the drag began with.
SWBObjectProps* CWBText::CreateProps() const
{
    auto* props = new SWBTextObjectProps;
    FillProps(*props);
    props->text = m_text;
    props->font = m_font;
    props->textColour = m_textColour;
    props->fillColour = m_fillColour;
    props->borderColour = m_borderColour;
    if (IRichTextEngine* engine = GetRichTextEngine(); engine && m_mainLayout)
        props->layout = engine->CopyLayout(*m_mainLayout);
    return props;
}

bool CWBText::ApplyProps(const SWBObjectProps& props)
{
    if (!CWBObject::ApplyProps(props))
        return false;
    const auto* text = dynamic_cast<const SWBTextObjectProps*>(&props);
    // Props of another kind apply their base part only, and that counts as success.
    if (!text)
        return true;
    // A changed text without a layout copy must not keep drawing the old layout.
    SetText(text->text);
    // An empty text tells nothing about its kind, so the flag stays as it was.
    if (!m_text.IsEmpty())
        m_richText = IsRtf(m_text);
    m_font = text->font;
    SetColours(text->textColour, text->fillColour, text->borderColour);
    if (text->layout) {
        IRichTextEngine* engine = GetRichTextEngine();
        // SetText drops nothing when the text is equal, yet the second layout and the picture
        // would still belong to the state before the snapshot was applied.
        DropLayouts();
        m_mainLayout = engine ? engine->CopyLayout(*text->layout) : nullptr;
    }
    return true;
}
