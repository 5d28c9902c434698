// The archive's object-reference reader over page objects: an object array record, then
// free-standing references, read from hostile bytes. Every failure must be an archive
// exception; nothing may be read out of bounds, leak or be freed twice.
#include "capture/model/DocumentVersion.h"
#include "capture/model/WBArray.h"
#include "platform/base/Archive.h"
#include "platform/base/MemFile.h"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the file version the records are read at.
    static const int kVersions[] = { 514, 515, 770, 771, 773, 774, 775, 780, 783 };
    DocumentLoadVersion = kVersions[data[0] % std::size(kVersions)];
    CMemFile file(data + 1, static_cast<UINT>(size - 1));
    CArchive ar(&file, CArchive::load);
    CWBArray array;
    std::unordered_set<CObject*> loose;
    try {
        array.Serialize(ar);
        // References after the array may point back into it: those stay owned by the array.
        std::unordered_set<CObject*> inArray(array.begin(), array.end());
        for (int i = 0; i < 64; ++i) {
            CObject* object = ar.ReadObject(nullptr);
            if (object && !inArray.count(object))
                loose.insert(object);
        }
    } catch (const CArchiveException&) {
    } catch (const CNotSupportedException&) {
    } catch (const CFileException&) {
    }
    for (CObject* object : loose)
        delete object;
    DocumentLoadVersion = kCurrentDocumentVersion;
    return 0;
}
