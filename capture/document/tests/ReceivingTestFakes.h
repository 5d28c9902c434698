#pragma once
// What the model tests need to receive as the meeting's inbox does: tagged properties handed
// to an object through the inbox's records, and a page document that also makes the pictures
// that arrive in chunks.

#include "capture/document/MeetingInboxRecords.h"
#include "capture/document/ReceivedPictures.h"
#include "capture/model/tests/ModelTestSupport.h"
#include "capture/model/tests/PageTestFakes.h"
#include "capture/outbox/tests/OutboxTestFakes.h"
#include "common/meetingrecords/NetMsg59.h"

#include <cstdint>
#include <vector>

namespace model_test {

// A tagged-properties message (59) in network order, read and handed to the object as the
// meeting's inbox does; false when it does not parse or the object refuses it.
inline bool ReceiveTagged(CWBObject& object, const Bytes& message)
{
    const auto record = kavro::meetings::SNetObjectProps::Parse(message);
    return record && object.ApplyReceivedProps(SReceivedRecords::Props(*record));
}

// The same for a message written in host order (as SNetMsg59::Build makes it).
inline bool ReceiveTaggedHostOrder(CWBObject& object, Bytes message)
{
    kavro::meetings::SNetMsg59::ToNet(message.data(), message.size());
    return ReceiveTagged(object, message);
}

} // namespace model_test

namespace page_test {

// A page document in a meeting that makes the objects of pictures received whole.
class CReceivingPageDocument : public outbox_test::CMeetingPageDocument, public IReceivedPictures {
public:
    // Only bytes that start with 'P' decode.
    CWBObject* CreateReceivedPicture(
        const std::vector<uint8_t>& bytes, bool metafile, bool, uint32_t objectId, int) override
    {
        receivedPictures.push_back(bytes);
        if (bytes.empty() || bytes[0] != 'P')
            return nullptr;
        return new CTestObject(objectId, metafile ? CWBObject::kTypeShape : CWBObject::kTypeImage, CRect());
    }
    bool SetReceivedBackground(CPage&, const std::vector<uint8_t>&, bool, bool) override { return false; }
    void ShowPictureProgress(int percent) override { progress.push_back(percent); }
    uint64_t GetPendingPictureBytes() const override
    {
        uint64_t pending = 0;
        for (const auto& [id, page] : pages)
            pending += page->PictureTransfers().GetPendingBytes();
        return pending;
    }

    std::vector<std::vector<uint8_t>> receivedPictures;
    std::vector<int> progress;
};

} // namespace page_test
