#include "ObjectMakers.h"
#include "PageTestFakes.h"

#include "capture/model/RichTextEngine.h"
#include "capture/model/WBArray.h"
#include "capture/model/WBText.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace model_test;

class RenderedStr {
public:
    std::string source;
    // The size against the text it was made from, the size a scaling starts from, and the
    // factor of the last scaling.
    float scale = 1.0f;
    float base = 1.0f;
    float factor = 1.0f;
    bool scaled = false;
};

namespace {

// A rich-text engine whose layouts only remember what they were made from.
class CFakeEngine : public IRichTextEngine {
public:
    std::shared_ptr<RenderedStr> LayoutRichText(const SRichTextLayoutRequest& request) override
    {
        requests.push_back(request);
        auto layout = std::make_shared<RenderedStr>();
        layout->source = request.text.ToUtf8();
        return layout;
    }
    CString GetPlainText(const CString& rtf) override { return CString(u"plain of ") + rtf; }
    CString ConvertPlainToRtf(const CString& plain, const LOGFONTW& font, uint32_t) override
    {
        return CString(u"{\\rtf1 ") + plain + u" h" + CString::FromUtf8(std::to_string(font.lfHeight)) + u"}";
    }
    CString ScaleFontHeights(const CString& rtf, double factor) override
    {
        return rtf + u" x" + CString::FromUtf8(std::to_string(static_cast<int>(factor * 100)));
    }
    std::shared_ptr<RenderedStr> CopyLayout(const RenderedStr& layout) override
    {
        return std::make_shared<RenderedStr>(layout);
    }
    void SetScale(RenderedStr& layout, float factor) override
    {
        layout.scale = layout.base * factor;
        layout.factor = factor;
        layout.scaled = true;
    }
    void ResetScale(RenderedStr& layout) override
    {
        layout.base = layout.scale;
        layout.factor = 1.0f;
    }
    bool IsScaled(const RenderedStr& layout) const override { return layout.scaled; }
    void SetScaled(RenderedStr& layout, bool on) override { layout.scaled = on; }
    float GetEffectiveFactor(const RenderedStr& layout) const override { return layout.factor; }

    std::vector<SRichTextLayoutRequest> requests;
};

class EngineScope {
public:
    EngineScope() { SetRichTextEngine(&engine); }
    ~EngineScope() { SetRichTextEngine(nullptr); }
    CFakeEngine engine;
};

// The text part of a record, from the text colour through the hyperlink.
LE TextTail(const std::string& text, const std::string& face, int32_t marker, bool rich781, bool link782)
{
    LE r;
    r.u32(0x112233).u8(static_cast<uint8_t>(text.size()));
    for (char c : text)
        r.u8(static_cast<uint8_t>(c));
    r.i32(-16).i32(0).i32(0).i32(0).i32(700).u8(1).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0).u8(0);
    r.u8(static_cast<uint8_t>(face.size()));
    for (char c : face)
        r.u8(static_cast<uint8_t>(c));
    r.i32(marker);
    if (rich781)
        r.u32(0x445566).u32(0x778899).i32(200);
    if (link782)
        r.u8(0);
    return r;
}

// The object part of a box made from its parts (initial size 200 by 100).
Bytes ObjectPart(int version)
{
    LE r;
    r.u32(0x00020003).i32(10).i32(20).i32(10).i32(20).i32(210).i32(120);
    if (version >= 770)
        r.i32(0).i32(200).i32(100);
    if (version >= 771)
        r.i32(0);
    if (version >= 773)
        r.i32(0);
    if (version >= 780)
        r.u8(0).u8(0).u16(0).u16(0).u16(10000).u16(10000);
    return r.bytes;
}

} // namespace

TEST(CWBText, RichTextHasTheMarkAfterItsFirstCharacter)
{
    EXPECT_TRUE(CWBText::IsRtf(u"{\\rtf1 a}"));
    EXPECT_FALSE(CWBText::IsRtf(u"\\rtf1 a"));
    EXPECT_FALSE(CWBText::IsRtf(u"plain"));
    EXPECT_TRUE(Box(kRtf)->IsRichText());
    EXPECT_FALSE(Box(u"hello")->IsRichText());
}

TEST(CWBText, ZoomFromFactorFollowsTheControlsSteps)
{
    const struct {
        float factor;
        int numerator, denominator;
    } cases[] = { { 1.0f, 0, 0 }, { 0.01f, 20, 1000 }, { 0.5f, 500, 1000 }, { 2.0f, 2001, 1001 },
        { 100.0f, 50049, 1001 }, { 50.0f, 50049, 1001 } };
    CWBText text;
    for (const auto& c : cases) {
        EXPECT_TRUE(text.SetZoomFromFactor(c.factor));
        EXPECT_EQ(text.GetZoomNumerator(), c.numerator) << c.factor;
        EXPECT_EQ(text.GetZoomDenominator(), c.denominator) << c.factor;
    }
}

TEST(CWBText, HyperlinksAreNormalised)
{
    const struct {
        const char16_t* link;
        const char16_t* expected;
    } cases[] = {
        { u"", u"" },
        { u"  www.example.com/a b ", u"www.example.com/a" },
        { u"file:///home/me/my file.qsa", u"file:///home/me/my file.qsa" },
        { u"mailto:me@example.com", u"" },
        { u"http://", u"" },
        { u"gotopage://3", u"gotopage://3" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeHyperlink(c.link), CString(c.expected)) << CString(c.link).ToUtf8();
    auto box = Box(u"x");
    box->SetHyperlink(u" https://a.b c");
    EXPECT_EQ(box->GetHyperlink(), CString(u"https://a.b"));
}

TEST(CWBTextRecord, IsWrittenAtTheCurrentVersionAndReadBack)
{
    auto box = Box(kRtf);
    box->SetTimeStamp(55);
    box->SetHyperlink(u"www.a");
    const Bytes written = Store([&](CArchive& ar) { box->Serialize(ar); });
    LE expected;
    expected.raw(ObjectPart(783));
    const std::string rtf = kRtf.ToUtf8();
    const Bytes tail = TextTail(rtf, "Arial", 55, true, false).bytes;
    expected.raw(tail).u8(5).raw({ 'w', 'w', 'w', '.', 'a' });
    EXPECT_EQ(written, expected.bytes);

    CWBText back;
    Load(written, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_EQ(back.GetText(), kRtf);
    EXPECT_TRUE(back.IsRichText());
    EXPECT_EQ(back.GetTimeStamp(), 55);
    EXPECT_EQ(back.GetFillColour(), 0x445566u);
    EXPECT_EQ(back.GetBorderColour(), 0x778899u);
    EXPECT_EQ(back.GetCreationWidth(), 200);
    EXPECT_EQ(back.GetFont().lfWeight, 700);
    EXPECT_EQ(std::u16string(back.GetFont().lfFaceName), u"Arial");
    EXPECT_EQ(back.GetRevisionMajor(), 0); // no revision without the marker
    EXPECT_EQ(Store([&](CArchive& ar) { back.Serialize(ar); }), written);
}

TEST(CWBTextRecord, OlderVersionsLeaveOutTheirLaterFields)
{
    const struct {
        int version;
        bool marker, rich, link;
    } cases[] = { { 514, false, false, false }, { 780, true, false, false }, { 781, true, true, false },
        { 782, true, true, true } };
    for (const auto& c : cases) {
        LE record;
        record.raw(ObjectPart(c.version));
        Bytes tail = TextTail("{\\rtf1 a}", "Arial", 9, c.rich, c.link).bytes;
        if (!c.marker)
            tail.erase(tail.end() - 4 - (c.rich ? 12 : 0) - (c.link ? 1 : 0), tail.end() - (c.rich ? 12 : 0));
        record.raw(tail);
        CWBText back;
        back.SetHyperlink(u"www.old");
        Load(
            record.bytes, [&](CArchive& ar) { back.Serialize(ar); }, c.version);
        EXPECT_EQ(back.IsRichText(), c.rich) << c.version;
        EXPECT_EQ(back.GetFillColour(), c.rich ? 0x445566u : CWBText::kNoColour) << c.version;
        EXPECT_EQ(back.GetCreationWidth(), c.rich ? 200 : 0) << c.version;
        EXPECT_TRUE(back.GetHyperlink().IsEmpty()) << c.version;
        EXPECT_EQ(back.GetTimeStamp(), c.marker ? 9 : 0) << c.version;
    }
}

TEST(CWBTextRecord, TheClipboardMarkerCarriesTheTextRevision)
{
    auto box = Box(u"plain");
    box->SetTimeStamp(-1);
    const Bytes written = Store([&](CArchive& ar) { box->Serialize(ar); });
    ASSERT_GE(written.size(), 8u);
    EXPECT_EQ(Bytes(written.end() - 8, written.end()), (Bytes { 2, 0, 0, 0, 4, 0, 0, 0 }));
    CWBText back;
    Load(written, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_EQ(back.GetTimeStamp(), 0);
    EXPECT_EQ(back.GetRevisionMajor(), 2);
    EXPECT_EQ(back.GetRevisionMinor(), 4);
}

TEST(CWBTextRecord, AFaceNameOfMoreThan31CharactersIsAnErrorOfTheFile)
{
    for (size_t length : { 31u, 32u, 40u }) {
        LE record;
        record.raw(ObjectPart(783)).raw(TextTail("a", std::string(length, 'F'), 0, true, true).bytes);
        CWBText back;
        const auto read = [&] { Load(record.bytes, [&](CArchive& ar) { back.Serialize(ar); }); };
        if (length > 31) {
            EXPECT_THROW(read(), CArchiveException) << length;
            continue;
        }
        read();
        EXPECT_EQ(std::u16string(back.GetFont().lfFaceName), std::u16string(length, u'F'));
        // A record that ends early raises the archive's error.
        record.bytes.resize(record.bytes.size() - 2);
        EXPECT_THROW(read(), CArchiveException);
    }
}

TEST(CWBTextRecord, ObjectArraysCreateTextBoxesByTheirClassName)
{
    CWBArray array;
    array.Add(Box(kRtf).release());
    const Bytes written = Store([&](CArchive& ar) { array.Serialize(ar); });
    CWBArray back;
    Load(written, [&](CArchive& ar) { back.Serialize(ar); });
    ASSERT_EQ(back.GetSize(), 1);
    ASSERT_EQ(back[0]->GetType(), CWBObject::kTypeText);
    EXPECT_EQ(static_cast<CWBText*>(back[0])->GetText(), kRtf);
}

TEST(CWBTextScale, PlainTextScalesItsFontAndRichTextItsSizesAndLayout)
{
    EngineScope scope;
    const CRect page(0, 0, 2000, 2000);
    auto plain = Box(u"abc", -16);
    std::unique_ptr<SWBObjectProps> start(plain->CreateProps());
    ASSERT_TRUE(plain->Scale(At(10, 20), 1.5, false, false, page, start.get()));
    EXPECT_EQ(plain->GetFont().lfHeight, -24);
    EXPECT_EQ(plain->GetRect(), CRect(10, 20, 310, 170));

    auto rich = Box(kRtf);
    rich->BuildLayout(1.0, 1.0, true, false);
    ASSERT_TRUE(rich->GetMainLayout());
    start.reset(rich->CreateProps());
    ASSERT_TRUE(rich->Scale(At(10, 20), 1.005, false, false, page, start.get()));
    EXPECT_EQ(rich->GetText(), kRtf); // less than 1 % wider
    EXPECT_FLOAT_EQ(rich->GetMainLayout()->scale, 1.0f);

    // What the box shows: its layout when it has one, else one made from its text as it is drawn.
    auto shownFromItsText = [&] {
        const RenderedStr* layout = rich->GetMainLayout();
        return !layout || (layout->source == rich->GetText().ToUtf8() && layout->scale == 1.0f);
    };
    EXPECT_TRUE(shownFromItsText());

    // Each step of one drag scales the text from where the drag began, and the box shows that
    // text: what a file, a copy, a participant or the editor reads is the size shown.
    for (const double factor : { 2.0, 1.5 }) {
        ASSERT_TRUE(rich->Scale(At(10, 20), factor, false, false, page, start.get()));
        EXPECT_EQ(rich->GetText(), kRtf + u" x" + CString::FromUtf8(std::to_string(int(factor * 100))));
        EXPECT_TRUE(shownFromItsText()) << factor;
        EXPECT_FALSE(rich->IsLayoutScaled());
    }
    std::unique_ptr<CWBObject> copy(rich->Clone(77));
    EXPECT_EQ(static_cast<CWBText*>(copy.get())->GetText(), kRtf + u" x150");
    const Bytes written = Store([&](CArchive& ar) { rich->Serialize(ar); });
    CWBText back;
    Load(written, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_EQ(back.GetText(), kRtf + u" x150");
    EXPECT_EQ(back.GetRect(), rich->GetRect());

    // A second drag scales what the first left; back within 1 % it leaves the box as it was.
    rich->BuildLayout(1.0, 1.0, true, false); // drawn between the drags
    start.reset(rich->CreateProps());
    ASSERT_TRUE(rich->Scale(At(10, 20), 2.0, false, false, page, start.get()));
    EXPECT_EQ(rich->GetText(), kRtf + u" x150 x200");
    EXPECT_TRUE(shownFromItsText());
    ASSERT_TRUE(rich->Scale(At(10, 20), 1.005, false, false, page, start.get()));
    EXPECT_EQ(rich->GetText(), kRtf + u" x150");
    EXPECT_TRUE(shownFromItsText());

    // A layout that was scaled and not re-based is written into the text when editing begins.
    rich->BuildLayout(1.0, 1.0, true, false);
    rich->ScaleLayout(2.0f);
    ASSERT_TRUE(rich->IsLayoutScaled());
    rich->BakeLayoutScale();
    EXPECT_EQ(rich->GetText(), kRtf + u" x150 x200");
    EXPECT_FALSE(rich->IsLayoutScaled());
}

TEST(CWBTextDraw, PlainTextDrawsLinesWithItsFontAtTheZoom)
{
    auto box = Box(u"two\r\nlines", -20);
    page_test::Log log;
    page_test::CRecordingDC dc(&log);
    dc.viewportExt = { 1014, 1014 };
    box->Draw(&dc, nullptr, false, 0, 0, false, false, false, 1.0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "dc: text two\r\nlines");

    // Being edited, the box is left out by the window that shows its editor, and drawn by every
    // other drawing (an export, a print) as it was last stored.
    log.clear();
    box->SetHiddenForEditing(true);
    dc.SetLeavesOutEditedText(true);
    box->Draw(&dc, nullptr, false, 0, 0, false, false, false, 1.0);
    EXPECT_TRUE(log.empty());
    dc.SetLeavesOutEditedText(false);
    box->Draw(&dc, nullptr, false, 0, 0, false, false, false, 1.0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "dc: text two\r\nlines");
}

TEST(CWBTextDraw, TheFirstDrawingPreparesAMainLayoutAtTheZoom)
{
    EngineScope scope;
    auto box = Box(kRtf);
    page_test::Log log;
    page_test::CRecordingDC dc(&log);
    dc.windowExt = { 1000, 1000 };
    dc.viewportExt = { 2028, 2028 };
    box->Draw(&dc, nullptr, false, 0, 0, false, false, false, 2.028);
    ASSERT_EQ(scope.engine.requests.size(), 1u);
    const SRichTextLayoutRequest& request = scope.engine.requests[0];
    EXPECT_DOUBLE_EQ(request.sizeFactor, 4.0);
    EXPECT_DOUBLE_EQ(request.positionDivisor, 2.028);
    EXPECT_EQ(request.zoomNumerator, 4003); // 4.0 in the control's steps
    EXPECT_EQ(request.deviceRect, CRect(20, 41, 426, 243));
    ASSERT_TRUE(box->GetMainLayout());
    box->Draw(&dc, nullptr, false, 0, 0, false, false, false, 2.028);
    EXPECT_EQ(scope.engine.requests.size(), 1u); // kept

    // Plain text becomes rich text on its first main layout, its font scaled to the device.
    auto plain = Box(u"old", -10);
    plain->Draw(&dc, nullptr, false, 0, 0, false, false, false, 2.028);
    EXPECT_TRUE(plain->IsRichText());
    EXPECT_TRUE(plain->IsConverted());
    EXPECT_EQ(plain->GetText(), CString(u"{\\rtf1 old h-20}"));
}

TEST(CWBTextDraw, EveryTextIsLaidOutAtTheZoomWhateverItsRevisionOrKind)
{
    // The layout's heights follow the zoom; positions measured by an editor without it would lie
    // half as far apart at a zoom of 2, and the words would be drawn over each other.
    struct Case {
        const char* kind;
        CString text;
        int revisionMajor;
        int revisionMinor;
    };
    const Case cases[] = {
        { "rich text of the current revision", kRtf, 0, 0 },
        { "rich text of revision 1.9, converted", kRtf, 1, 9 },
        { "rich text of revision 2.1, converted", kRtf, 2, 1 },
        { "plain text, converted", CString(u"old"), 0, 0 },
    };
    for (const Case& c : cases) {
        EngineScope scope;
        auto box = Box(c.text);
        box->SetRevision(c.revisionMajor, c.revisionMinor);
        page_test::Log log;
        page_test::CRecordingDC dc(&log);
        dc.windowExt = { 1000, 1000 };
        dc.viewportExt = { 2028, 2028 };
        box->Draw(&dc, nullptr, false, 0, 0, false, false, false, 2.028);
        ASSERT_EQ(scope.engine.requests.size(), 1u) << c.kind;
        EXPECT_EQ(scope.engine.requests[0].zoomNumerator, 4003) << c.kind;
        EXPECT_EQ(scope.engine.requests[0].zoomDenominator, 1001) << c.kind;
        EXPECT_DOUBLE_EQ(scope.engine.requests[0].sizeFactor, 4.0) << c.kind;
    }
}

TEST(CWBTextDraw, AFirstDrawingInAViewSmallerThanThePageLaysOutAtOnePixelPerPageUnit)
{
    // A view not laid out yet (a document opened at start) draws the page 130 pixels wide; the
    // layout it makes serves every later zoom, so it must not round the text to that size.
    EngineScope scope;
    auto box = Box(kRtf);
    page_test::Log log;
    page_test::CRecordingDC dc(&log);
    dc.windowExt = { 1000, 1000 };
    dc.viewportExt = { 130, 130 };
    box->Draw(&dc, nullptr, false, 0, 0, false, false, false, 0.13);
    ASSERT_EQ(scope.engine.requests.size(), 1u);
    const SRichTextLayoutRequest& request = scope.engine.requests[0];
    EXPECT_DOUBLE_EQ(request.sizeFactor, 1000.0 / 507);
    EXPECT_DOUBLE_EQ(request.positionDivisor, 1.0);
    EXPECT_EQ(request.deviceRect, CRect(10, 20, 210, 120));

    // Plain text converted there keeps the size it was drawn at, not a tenth of it.
    auto plain = Box(u"old", -10);
    plain->Draw(&dc, nullptr, false, 0, 0, false, false, false, 0.13);
    EXPECT_EQ(plain->GetText(), CString(u"{\\rtf1 old h-10}"));
}

TEST(CWBTextProps, SnapshotsCopyTheLayoutAndCompareWithoutIt)
{
    EngineScope scope;
    auto box = Box(kRtf);
    box->BuildLayout(1.0, 1.0, true, false);
    std::unique_ptr<SWBObjectProps> before(box->CreateProps());
    auto* text = dynamic_cast<SWBTextObjectProps*>(before.get());
    ASSERT_TRUE(text && text->layout);
    EXPECT_NE(text->layout.get(), box->GetMainLayout());

    STextEditResult edit;
    edit.anchor = CPoint(1, 2);
    edit.font = Font(-30, u"Courier");
    edit.textColour = 1;
    edit.text = u"{\\rtf1 new}";
    box->ApplyEditResult(edit);
    EXPECT_EQ(box->GetRect(), CRect(10, 20, 210, 120)); // an all-zero rectangle keeps the box
    EXPECT_EQ(box->GetMainLayout(), nullptr);
    std::unique_ptr<SWBObjectProps> after(box->CreateProps());
    EXPECT_FALSE(after->IsEqual(*before));

    ASSERT_TRUE(box->ApplyProps(*before));
    EXPECT_EQ(box->GetText(), kRtf);
    ASSERT_TRUE(box->GetMainLayout());
    EXPECT_EQ(box->GetMainLayout()->source, kRtf.ToUtf8());
    std::unique_ptr<SWBObjectProps> again(box->CreateProps());
    EXPECT_TRUE(again->IsEqual(*before));
}
