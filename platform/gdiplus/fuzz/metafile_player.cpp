// The metafile player over hostile bytes: whatever the records, it plays within the image or
// refuses, and never reads past the bytes.
#include "platform/gdiplus/Metafile.h"

#include <QGuiApplication>

#include <vector>

// Text records are drawn with fonts, which need the application object (offscreen).
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_metafile_player";
    static char* argv[] = { name, nullptr };
    static QGuiApplication application(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bits(data, data + size);
    QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    Gdiplus::PlayEnhMetafile(bits.data(), bits.size(), image);
    return 0;
}
