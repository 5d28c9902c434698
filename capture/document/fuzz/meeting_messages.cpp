// Received meeting messages on arbitrary bytes: the input is a list of messages, each a
// 16-bit little-endian length and that many bytes (type byte first). They are queued as the
// session hands them over and applied as the pump applies them, then the document is written
// out so that whatever they built also goes through the writer.

#include "capture/document/DocumentMeeting.h"
#include "capture/document/WBDoc.h"
#include "capture/model/PageRange.h"
#include "platform/base/Archive.h"
#include "platform/base/MemFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    CWBDoc doc;
    doc.OnNewDocument();
    size_t at = 0;
    while (at + 2 <= size) {
        const size_t length = data[at] | (static_cast<size_t>(data[at + 1]) << 8);
        at += 2;
        if (length > size - at)
            break;
        doc.Meeting().QueuePacket(data + at, static_cast<int>(length));
        at += length;
    }
    doc.Meeting().ProcessQueuedPackets(-1, true);
    try {
        CMemFile out(1024);
        CArchive ar(&out, CArchive::store);
        CPageRange all(1, doc.GetPageCount());
        doc.WriteDocument(ar, all, false, false);
        ar.Close();
    } catch (const CException&) {
    }
    return 0;
}
