// The Flash object record over hostile bytes at a chosen file version: the movie data record
// (name, kind, size, bytes), the flags, the nested picture record and the end tag. No movie is
// allocated beyond the bytes there are; a record that reads must also write.
#include "capture/model/DocumentVersion.h"
#include "capture/model/WBFlashObject.h"
#include "platform/base/Archive.h"
#include "platform/base/MemFile.h"

#include <cstdint>
#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const int kVersions[] = { 778, 780, 782, 783 };
    DocumentLoadVersion = kVersions[data[0] % std::size(kVersions)];
    OldFileHasFlashMovies = (data[0] & 0x10) != 0;
    CMemFile file(data + 1, static_cast<UINT>(size - 1));
    CWBFlashObject movie;
    try {
        CArchive ar(&file, CArchive::load);
        movie.Serialize(ar);
    } catch (const CArchiveException&) {
        return 0;
    } catch (const CFileException&) {
        return 0;
    }
    CMemFile out;
    CArchive ar(&out, CArchive::store);
    movie.Serialize(ar);
    ar.Close();
    return 0;
}
