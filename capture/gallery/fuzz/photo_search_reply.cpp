/*
 * Feeds arbitrary bytes to the photo search reply parser and ignores the results, so only a crash
 * or sanitizer report counts.
 */
#include "capture/gallery/FlickrClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<SImgFileInfo> items;
    int pages = 1, total = 0;
    ParsePhotoSearchReply(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)),
        QStringLiteral("farm%s.photos.test"), items, pages, total);
    return 0;
}
