// Pictures arrive as bytes from documents, the clipboard and peers.
#include "platform/gdiplus/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::unique_ptr<Gdiplus::Bitmap> bitmap(Gdiplus::Bitmap::FromStream(bytes));
    if (bitmap) {
        Gdiplus::Color c;
        bitmap->GetPixel(0, 0, &c);
    }
    return 0;
}
