// The shape record over hostile bytes at a chosen file version, then the shape's message 17
// read back: kinds are clamped, no field is read beyond the bytes there are, and a record that
// reads must also write and draw its arrowheads without dividing by a zero length.
#include "capture/document/MeetingInboxRecords.h"
#include "capture/model/DocumentVersion.h"
#include "capture/model/WBShape.h"
#include "capture/outbox/ObjectRecords.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "platform/base/Archive.h"
#include "platform/base/MemFile.h"

#include <cstdint>
#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const int kVersions[] = { 514, 770, 776, 777, 779, 780, 783 };
    DocumentLoadVersion = kVersions[data[0] % std::size(kVersions)];
    CMemFile file(data + 1, static_cast<UINT>(size - 1));
    CWBShape shape;
    try {
        CArchive ar(&file, CArchive::load);
        shape.Serialize(ar);
    } catch (const CArchiveException&) {
        return 0;
    } catch (const CFileException&) {
        return 0;
    }
    DocumentStoreVersion = kCurrentDocumentVersion;
    CMemFile out;
    CArchive ar(&out, CArchive::store);
    shape.Serialize(ar);
    ar.Close();

    const auto message = kavro::meetings::SNetMsg16::Parse(SObjectRecords::Shape(shape, 17, 1));
    if (message) {
        CWBShape received;
        received.ApplyProps(SReceivedRecords::Shape(*message));
    }
    CPoint first, second;
    shape.GetRotatedLine(first, second);
    // Only the line's hit test and alignment are the shape's own; the other kinds use the
    // object base's outline.
    if (shape.IsLine()) {
        shape.HitTest(first, 2.0f);
        shape.GetAlignCoordinate(static_cast<int>(data[0] % 6));
    }
    return 0;
}
