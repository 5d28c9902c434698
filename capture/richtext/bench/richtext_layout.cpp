// A text box's costs: laying its text out through the rich-edit control (once
// per text or zoom change), rescaling the captured layout for a zoom, and
// drawing it from the layout alone. The text is the editor's most: 1024
// characters in several formats and paragraphs.
#include "capture/richtext/RenderedStr.h"
#include "capture/richtext/RichTextLayout.h"

#include "platform/gdi/DC.h"
#include "platform/richtext/RichEditCtrl.h"
#include "platform/richtext/RtfWriter.h"

#include <QGuiApplication>
#include <QImage>

#include <benchmark/benchmark.h>

namespace {

// Builds RTF from repeated passes of 17 + 8 + 9 = 34 characters in three formats. The first
// paragraph break comes after five passes, at 170 characters, the first length divisible by 5. The
// size is tested before each pass, so the last one may carry the text a little past 1000.
std::string FullTextBox()
{
    CRichTextContent content;
    SRichCharFormat plain;
    plain.face = u"DejaVu Sans";
    plain.heightTwips = 240;
    SRichCharFormat bold = plain;
    bold.bold = true;
    SRichCharFormat red = plain;
    red.autoColour = false;
    red.colour = RGB(200, 0, 0);
    red.heightTwips = 320;
    while (content.PlainText().size() < 1000) {
        content.Append(u"Whiteboard notes ", plain);
        content.Append(u"in bold ", bold);
        content.Append(u"and red, ", red);
        if (content.PlainText().size() % 5 == 0)
            content.Append(u"\r", plain);
    }
    return CRtfWriter::Write(content);
}

// Untimed preparation for the benchmarks that need a finished layout; the control is used only
// here, and afterwards they work on the layout alone.
void Layout(CRichEditCtrl& edit, RenderedStr& layout)
{
    edit.SetRect(CRect(0, 0, 600, 2000));
    edit.StreamIn(SF_RTF, FullTextBox());
    LayoutRichText(&edit, &layout, 1.0, 1.0);
}

void LayOutAFullTextBox(benchmark::State& state)
{
    CRichEditCtrl edit;
    edit.SetRect(CRect(0, 0, 600, 2000));
    edit.StreamIn(SF_RTF, FullTextBox());
    for (auto _ : state) {
        // A new layout for each pass keeps lines of the pass before out of the measurement. Its
        // construction and destruction are timed too, but the RTF parsing above the loop is not.
        RenderedStr layout;
        LayoutRichText(&edit, &layout, 1.0, 1.0);
        benchmark::DoNotOptimize(layout.m_lines.size());
    }
}

void RescaleItsLayout(benchmark::State& state)
{
    CRichEditCtrl edit;
    RenderedStr layout;
    Layout(edit, layout);
    float factor = 1.5f;
    for (auto _ : state) {
        layout.SetScale(factor);
        // Switching between 1.5 and 2.0 gives each pass a scale different from the last. Both
        // values are exact in a float, so the equality test is reliable.
        factor = factor == 1.5f ? 2.0f : 1.5f;
    }
}

void DrawItFromTheLayout(benchmark::State& state)
{
    CRichEditCtrl edit;
    RenderedStr layout;
    Layout(edit, layout);
    QImage image(640, 800, QImage::Format_RGB32);
    CDC dc;
    dc.AttachImage(&image);
    const RECT box { 0, 0, 600, 780 };
    for (auto _ : state)
        layout.Draw(&dc, box, 0x1000000, 0, true);
}

} // namespace

BENCHMARK(LayOutAFullTextBox)->Unit(benchmark::kMillisecond);
BENCHMARK(RescaleItsLayout)->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawItFromTheLayout)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // Qt reads the platform name when the application object is constructed, so the default must
    // be set before that. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
