// The archive's readers of texts, counts, numbers and object references over hostile bytes:
// every failure must be an archive or file exception, with nothing read out of bounds and no
// allocation for sizes the stream cannot hold.
#include "platform/base/Archive.h"
#include "platform/base/MemFile.h"

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemFile file(data, static_cast<UINT>(size));
    CArchive ar(&file, CArchive::load, 128);
    try {
        for (int step = 0; step < 256; ++step) {
            BYTE op;
            ar >> op;
            switch (op % 5) {
            case 0:
                ar.ReadString();
                break;
            case 1:
                ar.ReadCount();
                break;
            case 2: {
                double d;
                DWORD w;
                ar >> d >> w;
                break;
            }
            case 3:
                // No storable class is registered at this layer: references resolve or fail.
                std::unique_ptr<CObject>(ar.ReadObject(nullptr));
                break;
            default:
                ar.Flush(); // puts the file back at the archive's position
                break;
            }
        }
    } catch (const CArchiveException&) {
    } catch (const CNotSupportedException&) {
    } catch (const CFileException&) {
    }
    return 0;
}
