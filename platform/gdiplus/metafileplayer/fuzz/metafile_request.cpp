// The metafile player's road over hostile bytes: the request is decoded, the records checked,
// converted and drawn; whatever they hold, the player answers or refuses, and never reads past
// the bytes. The first bytes choose a small picture, so the fuzzer spends its time in the records.
#include "platform/gdiplus/MetafilePlayerMessages.h"
#include "platform/gdiplus/metafileplayer/MetafileConversion.h"

#include <QGuiApplication>

#include <string>

// Text records are drawn with fonts, which need the application object (offscreen).
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_metafile_request";
    static char* argv[] = { name, nullptr };
    static QGuiApplication application(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The corpus replay outside libFuzzer does not call the initializer.
    static const bool ready = LLVMFuzzerInitialize(nullptr, nullptr) == 0;
    if (size < 2 || !ready)
        return 0;
    const uint32_t width = 1u + data[0] % 96;
    const uint32_t height = 1u + data[1] % 96;
    const std::string answer
        = Gdiplus::AnswerMetafileRequest(Gdiplus::EncodeMetafileRequest(width, height, data + 2, size - 2));
    if (!answer.empty() && answer.size() != Gdiplus::PlayerAnswerBytes(width, height))
        __builtin_trap();
    return 0;
}
