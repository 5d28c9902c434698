#pragma once
// What the record fuzz targets share: an object's record read from hostile bytes as a file of
// a chosen version writes it, and a record that reads must also write as today's files do.

#include "capture/model/DocumentVersion.h"
#include "platform/base/Archive.h"
#include "platform/base/MemFile.h"

#include <cstdint>
#include <span>

// False when the bytes make no record; the object then holds whatever the reading left.
inline bool LoadAndStoreAgain(CObject& object, std::span<const uint8_t> bytes, int loadVersion)
{
    DocumentLoadVersion = loadVersion;
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    try {
        CArchive ar(&file, CArchive::load);
        object.Serialize(ar);
    } catch (const CArchiveException&) {
        return false;
    } catch (const CFileException&) {
        return false;
    }
    DocumentStoreVersion = kCurrentDocumentVersion;
    CMemFile out;
    CArchive ar(&out, CArchive::store);
    object.Serialize(ar);
    ar.Close();
    return true;
}
