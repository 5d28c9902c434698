// The clip reader on arbitrary bytes, as any program may put them on the clipboard under the
// private format: read alone, then pasted into a document with and without its offset, and
// what was pasted is written as a clip again.

#include "capture/document/ClipboardPayload.h"
#include "capture/document/DocumentClipboard.h"
#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    if (!CClipboardPayload::Read(std::span<const uint8_t>(data, size)))
        return 0;
    CWBDoc doc;
    doc.OnNewDocument();
    CPage* page = doc.GetCurrentPage();
    if (!page)
        return 0;
    doc.Clipboard().Paste(data, size, page, RECT { 0, 0, 800, 600 }, true, true, 0, 0);
    doc.Clipboard().Paste(data, size, page, RECT {}, true, false, 0, 0);
    const std::vector<uint8_t> again
        = CClipboardPayload::ToBytes(INT_MIN, INT_MIN, CDocumentClipboard::GetClipObjects(*page), page->GetGroupMap());
    CClipboardPayload::Read(again);
    return 0;
}
