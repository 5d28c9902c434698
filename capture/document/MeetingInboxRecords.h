#pragma once
// SReceivedRecords: what the records other participants send mean to the model. The records are
// read (bounds-checked) in common/meetingrecords; these turn them into the model's values and
// calls. CMeetingInbox's guard refuses what a sender may not change first, then they are used.

#include "capture/model/ReceivedProps.h"
#include "capture/model/ShapeObjectProps.h"
#include "capture/model/TextObjectProps.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsg59.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class CLayerController;
class CPage;
class IReceivedPictures;

// A received text box (46 or 57) as a snapshot.
struct SReceivedText {
    uint8_t type = 0; // 46 a new box, 57 a changed one
    uint32_t objectId = 0;
    uint32_t pageId = 0;
    std::optional<uint32_t> layerId; // present when the message holds it after the text
    SWBTextObjectProps props;
};

struct SReceivedRecords {
    // An object's tagged properties (59) in the model's units.
    static SWBReceivedProps Props(const kavro::meetings::SNetObjectProps& record);
    // A 46 or 57; nothing when its fixed part is not there.
    static std::optional<SReceivedText> Text(std::span<const uint8_t> message);
    // What a 16 or 17 asks of a shape.
    static SWBShapeObjectProps Shape(const kavro::meetings::SNetMsg16& record);

    // One message a page applies itself (56, 59, 62, 63, 67, 148, 149, 152, 153), by the inbox's
    // table. False when it is no such message, does not parse, names another page or nothing on
    // this one.
    static bool ApplyPageChange(CPage& page, std::span<const uint8_t> message);
    // A chunk of a picture (60, 61) or of the page's background (64, 65), by the inbox's table.
    // The last chunk of a picture adds it at its place on its layer (a movie when the record
    // says so) unless the rectangle is turned over; false when
    // the object is here already, or for a bitmap background when the page has a picture.
    static bool ApplyPictureChunk(CPage& page, std::span<const uint8_t> message, IReceivedPictures& pictures);
    // A layer message (136 added, 137 deleted, 138 state, 139 moved), by the inbox's table. False
    // when it does not parse or names no page or layer here.
    static bool ApplyLayer(CLayerController& layers, std::span<const uint8_t> message);

    // --- each of those, as the inbox's table names them
    static bool ApplyDeletion(CPage& page, std::span<const uint8_t> message); // 56
    static bool ApplyProps(CPage& page, std::span<const uint8_t> message); // 59
    static bool ApplyPlacement(CPage& page, std::span<const uint8_t> message); // 62
    static bool ApplyOrder(CPage& page, std::span<const uint8_t> message); // 63
    static bool ApplyBackgroundSettings(CPage& page, std::span<const uint8_t> message); // 67
    static bool ApplyTimeStamp(CPage& page, std::span<const uint8_t> message); // 148
    static bool ApplyLink(CPage& page, std::span<const uint8_t> message); // 149
    static bool ApplyGroupParent(CPage& page, std::span<const uint8_t> message); // 152
    static bool ApplyGroupMembers(CPage& page, std::span<const uint8_t> message); // 153
    static bool ApplyLayerAdded(CLayerController& layers, std::span<const uint8_t> message); // 136
    static bool ApplyLayerDeleted(CLayerController& layers, std::span<const uint8_t> message); // 137
    static bool ApplyLayerState(CLayerController& layers, std::span<const uint8_t> message); // 138
    static bool ApplyLayerMoved(CLayerController& layers, std::span<const uint8_t> message); // 139
};
