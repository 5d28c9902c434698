#pragma once
// SObjectRecords: the meeting records that describe one page object, written from what the
// object shows through its getters. The outbox sends them; when another participant sends them,
// common/meetingrecords reads them and the meeting's inbox (SReceivedRecords) gives the model
// what they say. The model neither writes nor reads them.

#include <cstdint>
#include <vector>

class CWBObject;
class CWBShape;
class CWBText;

struct SObjectRecords {
    using Message = std::vector<uint8_t>;

    // The messages that tell the object's state, in sending order: its flags (59), then by kind
    // a stroke's transform (59), a text's state (57) and rich text (59), a shape (17), a
    // picture's geometry (62) and picture settings (59). False when the state cannot be told
    // whole (a group, plain text, rich text too long for one message); what could be made is
    // still given.
    static bool State(const CWBObject& object, int pageId, std::vector<Message>& messages);

    // Message 16 (a new shape) or 17 (a changed one): 35 bytes in network order; under the shape's
    // own id, or another (a copy sent under a fresh id).
    static Message Shape(const CWBShape& shape, uint8_t type, uint32_t pageId);
    static Message Shape(const CWBShape& shape, uint8_t type, uint32_t pageId, uint32_t objectId);
    // Message 57 (or 46) of a text box: the fixed part, the text in the ANSI code page (empty
    // for rich text, which follows in a message 59) and the layer id, in network order; under
    // the box's own id, or another (a copy sent under a fresh id).
    static Message Text(const CWBText& text, uint8_t type, uint32_t pageId);
    static Message Text(const CWBText& text, uint8_t type, uint32_t pageId, uint32_t objectId);
};
