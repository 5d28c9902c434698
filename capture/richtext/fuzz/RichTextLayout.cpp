// Lays out whatever rich text the reader accepts, rescales and draws it: the
// layout walk must stay inside every line and run the control reports.
#include "capture/richtext/RichTextLayout.h"
#include "capture/richtext/RenderedStr.h"

#include "platform/gdi/DC.h"
#include "platform/richtext/RichEditCtrl.h"
#include "platform/richtext/RtfReader.h"

#include <QGuiApplication>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {
void EnsureApplication()
{
    if (QCoreApplication::instance())
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_RichTextLayout";
    static char* argv[] = { name, nullptr };
    static QGuiApplication app(argc, argv);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    EnsureApplication();
    const int width = 20 + data[0] * 4; // the box width comes from the first byte
    const std::string_view rtf(reinterpret_cast<const char*>(data + 1), size - 1);
    SRtfReadLimits limits;
    limits.maxTextUnits = 1200;
    auto content = CRtfReader::Read(rtf, limits);
    if (!content)
        return 0;
    CRichEditCtrl edit;
    edit.SetRect(CRect(0, 0, width, 400));
    edit.SetContent(*content);
    RenderedStr layout;
    LayoutRichText(&edit, &layout, 1.5, 0.75);
    for (const auto& line : layout.m_lines)
        for (const auto& run : line->m_runs)
            if (run->m_startIndex < 0 || run->m_text.size() > size_t(edit.GetTextLength()) + 1)
                __builtin_trap();
    layout.SetScale(0.5f);
    QImage image(64, 64, QImage::Format_RGB32);
    CDC dc;
    dc.AttachImage(&image);
    const RECT box { 0, 0, 64, 64 };
    layout.Draw(&dc, box, 0xFFFFFF, 0, true);
    return 0;
}
