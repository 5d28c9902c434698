// Packed DIBs arrive from the clipboard and from document pictures.
#include "platform/gdi/DibReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QImage image = CDibReader::ReadPacked(data, size);
    if (!image.isNull())
        (void)image.pixel(image.width() - 1, image.height() - 1);
    return 0;
}
