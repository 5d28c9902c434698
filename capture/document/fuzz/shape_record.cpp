// The shape record over hostile bytes at a chosen file version, then the shape's message 17
// read back: kinds are clamped, no field is read beyond the bytes there are, and a record that
// reads must also write and draw its arrowheads without dividing by a zero length.
#include "capture/document/MeetingInboxRecords.h"
#include "capture/document/fuzz/RecordRoundTrip.h"
#include "capture/model/WBShape.h"
#include "capture/outbox/ObjectRecords.h"
#include "common/meetingrecords/NetDocumentMessages.h"

#include <cstdint>
#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    static const int kVersions[] = { 514, 770, 776, 777, 779, 780, 783 };
    CWBShape shape;
    if (!LoadAndStoreAgain(shape, { data + 1, size - 1 }, kVersions[data[0] % std::size(kVersions)]))
        return 0;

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
