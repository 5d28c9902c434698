// The document reader on arbitrary bytes: the header probe, the movie scan of old files, and
// the whole document read. Whatever loads is written again, so that content a crafted file
// managed to produce also goes through the writer.

#include "capture/document/DocFileHeader.h"
#include "capture/document/WBDoc.h"
#include "capture/model/PageRange.h"
#include "platform/base/Archive.h"
#include "platform/base/MemFile.h"

#include <cstddef>
#include <cstdint>
#include <new>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 24))
        return 0;
    CMemFile file(data, static_cast<UINT>(size));
    CheckFileHeader(&file);
    ScanOldFileForFlashMovies(file);
    file.SeekToBegin();

    CWBDoc doc;
    bool loaded = false;
    try {
        CArchive ar(&file, CArchive::load);
        doc.Serialize(ar);
        loaded = true;
    } catch (const CException&) {
    }
    if (!loaded)
        return 0;
    try {
        CMemFile out;
        CArchive ar(&out, CArchive::store);
        doc.WriteDocument(ar, CPageRange(1, doc.GetPageCount()), false, false);
        ar.Close();
    } catch (const CException&) {
    }
    return 0;
}
