/*
 * Does rich-text work by loading text into a short-lived hidden editor and reading the result back
 * as a layout, plain text or RTF. Each such call makes its own editor, which is destroyed on
 * return. Scaling font heights needs no editor: it parses the RTF, changes the formats and writes
 * it again. The remaining methods pass through to the RenderedStr they are given.
 */
#include "capture/render/RichEditTextEngine.h"

#include "capture/richtext/RenderedStr.h"
#include "capture/richtext/RichTextLayout.h"
#include "capture/richtext/WBEdit.h"

#include "platform/richtext/RtfReader.h"
#include "platform/richtext/RtfWriter.h"

#include <cmath>

namespace {

// Hidden editors go with their window: DestroyWindow deletes them.
struct SHiddenEditorDeleter {
    void operator()(CWBEdit* edit) const
    {
        if (edit) {
            edit->SetWindowText(CString());
            edit->DestroyWindow();
        }
    }
};
using HiddenEditor = std::unique_ptr<CWBEdit, SHiddenEditorDeleter>;

// A hidden editor as a text box makes it: no paragraph format of its own,
// no border, no owner; the text streamed in when there is one.
HiddenEditor MakeHiddenEditor(
    const LOGFONTW& font, uint32_t textColour, uint32_t fillColour, const CRect& rect, const CString* rtf)
{
    PARAFORMAT2 none;
    none.cbSize = 0;
    HiddenEditor edit(new CWBEdit(font, none, textColour, fillColour, 0x1000000, nullptr, false));
    // The editor is never created with an empty side, even for an empty or inverted rectangle.
    const int width = std::max<LONG>(1, rect.Width());
    const int height = std::max<LONG>(1, rect.Height());
    edit->CreateEditor(
        rtf != nullptr, nullptr, CPoint(rect.left, rect.top), rtf ? *rtf : CString(), width, height, FALSE);
    edit->SetEventMask(ENM_CHANGE | ENM_KEYEVENTS | ENM_SELCHANGE);
    return edit;
}

// RTF travels in a CString with one byte per character. A character above 0xFF has no byte and
// becomes a question mark.
std::string Bytes(const CString& text)
{
    std::string bytes;
    bytes.reserve(size_t(text.GetLength()));
    for (char16_t ch : text.view())
        bytes += char(ch < 0x100 ? ch : u'?');
    return bytes;
}

// The loop variable must be unsigned: as a signed char the byte 0xE9 would widen to 0xFFE9 instead
// of 0x00E9.
CString FromBytes(const std::string& bytes)
{
    std::u16string text;
    text.reserve(bytes.size());
    for (unsigned char byte : bytes)
        text += char16_t(byte);
    return CString(std::move(text));
}

} // namespace

std::shared_ptr<RenderedStr> CRichEditTextEngine::LayoutRichText(const SRichTextLayoutRequest& request)
{
    HiddenEditor edit
        = MakeHiddenEditor(request.font, request.textColour, request.fillColour, request.deviceRect, &request.text);
    // Zero for both values means no zoom was asked for. The zoom has to be set before the layout
    // is captured below.
    if (request.zoomNumerator != 0 || request.zoomDenominator != 0)
        edit->SetZoom(request.zoomNumerator, request.zoomDenominator);
    // The capture fills this object from the editor. It is called with a leading :: because this
    // method has the same name and would hide the free function.
    auto layout = std::make_shared<RenderedStr>();
    layout->m_opacity = request.opacity;
    ::LayoutRichText(edit.get(), layout.get(), request.sizeFactor, request.positionDivisor);
    return layout;
}

// Only the characters are read back, so a default font and a token rectangle are enough.
CString CRichEditTextEngine::GetPlainText(const CString& rtf)
{
    LOGFONTW font;
    HiddenEditor edit = MakeHiddenEditor(font, 0, 0x1000000, CRect(0, 0, 10, 10), &rtf);
    return CString(edit->GetTextRange(0, edit->GetTextLength()));
}

CString CRichEditTextEngine::ConvertPlainToRtf(const CString& plain, const LOGFONTW& font, uint32_t textColour)
{
    // The editor starts empty, then gets its font and colour, then the text, and the RTF is read
    // last so that it includes all of them.
    HiddenEditor edit = MakeHiddenEditor(font, textColour, 0x1000000, CRect(0, 0, 10, 10), nullptr);
    edit->SetFont(font);
    edit->SetTextColorAll(textColour);
    edit->SetTextEx(plain.view());
    CString rtf;
    edit->GetRtf(rtf);
    return rtf;
}

CString CRichEditTextEngine::ScaleFontHeights(const CString& rtf, double factor)
{
    // Text that cannot be parsed as RTF is returned unchanged.
    auto content = CRtfReader::Read(Bytes(rtf));
    if (!content)
        return rtf;
    // Heights round down but stay at least 1 twip: 200 twips at 0.75 become 150, and 15 at 0.05
    // would be 0 and become 1.
    auto scale = [factor](SRichCharFormat& format) {
        format.heightTwips = std::max(1, int(std::floor(format.heightTwips * factor)));
        // Every character takes its colour as its own.
        format.autoColour = false;
    };
    for (SRichParagraph& paragraph : content->paragraphs) {
        for (SRichRun& run : paragraph.runs)
            scale(run.format);
        // The paragraph end has a format of its own, so a paragraph without runs is scaled too.
        scale(paragraph.endFormat);
    }
    return FromBytes(CRtfWriter::Write(*content));
}

std::shared_ptr<RenderedStr> CRichEditTextEngine::CopyLayout(const RenderedStr& layout)
{
    return std::make_shared<RenderedStr>(layout);
}

void CRichEditTextEngine::SetScale(RenderedStr& layout, float factor) { layout.SetScale(factor); }

void CRichEditTextEngine::ResetScale(RenderedStr& layout) { layout.ResetScale(); }

bool CRichEditTextEngine::IsScaled(const RenderedStr& layout) const { return layout.m_scaled; }

// Sets only the flag; unlike SetScale it does not ask the layout to rescale itself.
void CRichEditTextEngine::SetScaled(RenderedStr& layout, bool scaled) { layout.m_scaled = scaled; }

float CRichEditTextEngine::GetEffectiveFactor(const RenderedStr& layout) const { return layout.m_effectiveFactor; }

void InstallRichEditTextEngine()
{
    // Static because the registered pointer must outlive this call. Calling again installs the
    // same engine.
    static CRichEditTextEngine engine;
    SetRichTextEngine(&engine);
}
