// The picture record reader over hostile bytes at a chosen file version: the picture blocks
// (decoded through the image codecs and the metafile block reader), the background settings, the
// link and the transparent colours. A record that reads must also write and adjust; every
// failure is an archive exception, and no block is allocated beyond the bytes there are.
#include "capture/model/DocumentVersion.h"
#include "capture/model/WBImageObject.h"
#include "platform/base/Archive.h"
#include "platform/base/MemFile.h"

#include <cstdint>
#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const int kVersions[] = { 514, 515, 770, 771, 772, 780, 783 };
    DocumentLoadVersion = kVersions[data[0] % std::size(kVersions)];
    CMemFile file(data + 1, static_cast<UINT>(size - 1));
    CWBImageObject picture;
    try {
        CArchive ar(&file, CArchive::load);
        picture.Serialize(ar);
    } catch (const CArchiveException&) {
        return 0;
    } catch (const CFileException&) {
        return 0;
    }
    picture.RefreshAdjustments();
    CMemFile out;
    CArchive ar(&out, CArchive::store);
    picture.Serialize(ar);
    ar.Close();
    return 0;
}
