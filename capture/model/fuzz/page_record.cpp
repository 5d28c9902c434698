// The page record reader over hostile bytes: the object array, page fields, layer list and
// group map at a chosen file version. A page that reads must also write: every failure is an
// archive exception, and nothing may be read out of bounds, leak or hang.
#include "capture/model/DocumentVersion.h"
#include "capture/model/Page.h"
#include "capture/model/WBBoardStroke.h"
#include "capture/model/WBEraserStroke.h"
#include "capture/model/WBHighlightStroke.h"
#include "capture/model/WBMouseStroke.h"
#include "platform/base/Archive.h"
#include "platform/base/MemFile.h"

#include <cstdint>
#include <iterator>

namespace {

// Keeps every stored object kind linked, so that records can name them.
const CRuntimeClass* const kKinds[] = { RUNTIME_CLASS(CWBStroke), RUNTIME_CLASS(CWBBoardStroke),
    RUNTIME_CLASS(CWBMouseStroke), RUNTIME_CLASS(CWBHighlightStroke), RUNTIME_CLASS(CWBEraserStroke) };

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || !kKinds[0])
        return 0;
    // The first byte picks the file version the record is read at.
    static const int kVersions[] = { 500, 512, 515, 770, 771, 772, 773, 774, 780, 783 };
    DocumentLoadVersion = kVersions[data[0] % std::size(kVersions)];
    CMemFile file(data + 1, static_cast<UINT>(size - 1));
    CPage page;
    bool read = false;
    try {
        CArchive ar(&file, CArchive::load);
        page.Serialize(ar);
        read = true;
    } catch (const CArchiveException&) {
    } catch (const CNotSupportedException&) {
    } catch (const CFileException&) {
    }
    DocumentLoadVersion = kCurrentDocumentVersion;
    if (!read)
        return 0;

    page.GetMaxObjectCounterForUser(3);
    page.FindObjectById(0x30001);

    try {
        CMemFile out;
        CArchive ar(&out, CArchive::store);
        page.Serialize(ar);
        ar.Close();
    } catch (const CArchiveException&) {
        // A forged list of 65535 layers outgrows the record's 16-bit count once the fixed
        // layers are added; storing then refuses cleanly.
    }
    return 0;
}
