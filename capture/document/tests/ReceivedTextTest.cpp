// Text boxes that other participants send: a new box (46), its change (57) and its rich text
// in tagged items (59), each applied only when whole and sent by someone who may annotate.

#include "DocTestSupport.h"

#include "capture/document/DocumentMeeting.h"
#include "capture/model/LayerList.h"
#include "capture/model/Page.h"
#include "capture/model/WBText.h"
#include "capture/outbox/ObjectRecords.h"
#include "common/meetingrecords/NetMsg59.h"
#include "common/meetingrecords/NetMsgTypes.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>

using namespace doc_test;
namespace msg = kavro::meetings::msg;

namespace {

constexpr uint32_t kPeerText = 0x00050001; // written by user 5

LOGFONTW Font()
{
    LOGFONTW font;
    // A negative height asks for the height of the characters, not of the whole cell, as the
    // Windows font structure defines it.
    font.lfHeight = -20;
    font.lfWeight = 400;
    const std::u16string face = u"Arial";
    std::copy(face.begin(), face.end(), font.lfFaceName);
    return font;
}

// Builds the message with the same record writer the sending side uses, from a text box that lives
// only here. The type picks a new box (46) or a change (57); the layout is the same call for both.
Bytes TextMessage(uint8_t type, uint32_t objectId, int pageId, const CString& text, int32_t layer = 0,
    const CRect& rect = CRect(100, 100, 300, 160))
{
    CWBText box(objectId, rect.left, rect.top, rect.left, rect.top, rect.right, rect.bottom, text, 0x0000FF,
        CWBText::kNoColour, CWBText::kNoColour, Font(), 0);
    // The constructor takes no layer, so it has to be set before the record is written.
    box.SetLayerId(layer);
    return SObjectRecords::Text(box, type, static_cast<uint32_t>(pageId));
}

// Keeps the first size bytes. The minimum stops resize from growing a shorter message with zero
// bytes, which would make it longer instead of cut.
Bytes Cut(Bytes message, size_t size)
{
    message.resize(std::min(size, message.size()));
    return message;
}

class ReceivedText : public ::testing::Test {
protected:
    ReceivedText()
        : doc(&host)
    {
        doc.OnNewDocument();
        pageId = doc.GetCurrentPage()->GetPageId();
    }
    // Queues one message and works the queue off at once, so its effect is on the page when this
    // returns. A refusal is not reported here; tests see it only in the page.
    void Receive(const Bytes& message)
    {
        doc.Meeting().QueuePacket(message.data(), static_cast<int>(message.size()));
        doc.Meeting().ProcessQueuedPackets(-1, false);
    }
    // Looks the box up afresh on each call and gives null both for an unknown id and for an object
    // that is no text box.
    CWBText* Text(uint32_t id) const { return dynamic_cast<CWBText*>(doc.GetCurrentPage()->FindObjectById(id)); }

    // Declared before the document, which is built with its address and so must also be destroyed
    // first.
    CFakeHost host;
    CWBDoc doc;
    int pageId = 0;
};

TEST_F(ReceivedText, NewTextBoxesAreTakenOnlyWholeFromThoseWhoMayAnnotate)
{
    struct Case {
        const char* name;
        // A function and not ready bytes, because the page id is known only once the case has its
        // own document.
        std::function<Bytes(int pageId)> message;
        bool added;
        // Null where the box is refused; the loop goes on to the next case before reading it.
        const char16_t* text;
    } cases[] = {
        { "whole", [](int page) { return TextMessage(msg::kText, kPeerText, page, u"Hello"); }, true, u"Hello" },
        { "without its layer the text runs to the end",
            [](int page) { return Cut(TextMessage(msg::kText, kPeerText, page, u"Hello"), 108); }, true, u"Hel" },
        { "one character is an empty box", [](int page) { return TextMessage(msg::kText, kPeerText, page, u"x"); },
            true, u"" },
        { "fixed part cut", [](int page) { return Cut(TextMessage(msg::kText, kPeerText, page, u"Hello"), 104); },
            false, nullptr },
        { "type byte only", [](int) { return Bytes { msg::kText }; }, false, nullptr },
        { "unknown page", [](int page) { return TextMessage(msg::kText, kPeerText, page + 77, u"Hello"); }, false,
            nullptr },
        { "private layer",
            [](int page) { return TextMessage(msg::kText, kPeerText, page, u"Hello", CLayerList::kPrivateLayer); },
            false, nullptr },
        { "own echo", [](int page) { return TextMessage(msg::kText, 0x00000001, page, u"Hello"); }, false, nullptr },
        { "hostile box",
            [](int page) {
                // The width of this box would be 4294967295, more than an int holds. It is still
                // added with its text, so later arithmetic on its edges has to cope with such
                // values.
                return TextMessage(msg::kText, kPeerText, page, u"Hello", 0, CRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
            },
            true, u"Hello" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own document, since most use the same object id and a box left by an
        // earlier case would be found again.
        CFakeHost freshHost;
        CWBDoc fresh(&freshHost);
        fresh.OnNewDocument();
        const Bytes message = c.message(fresh.GetCurrentPage()->GetPageId());
        fresh.Meeting().QueuePacket(message.data(), static_cast<int>(message.size()));
        fresh.Meeting().ProcessQueuedPackets(-1, false);
        // The echo case writes its box under id 1 and must be looked up there; under the peer's id
        // nothing would be found even if the echo had been taken. The std::string makes this
        // compare the characters and not two pointers.
        const uint32_t id = c.name == std::string("own echo") ? 0x00000001 : kPeerText;
        auto* text = dynamic_cast<CWBText*>(fresh.GetCurrentPage()->FindObjectById(id));
        ASSERT_EQ(text != nullptr, c.added);
        if (!text)
            continue;
        EXPECT_EQ(text->GetText(), CString(c.text));
        EXPECT_EQ(text->GetTextColour(), 0x0000FFu);
        EXPECT_EQ(text->GetFillColour(), CWBText::kNoColour);
        (void)text->GetBoundingRect(); // a hostile box turns without overflowing
    }
}

TEST_F(ReceivedText, ChangesReachOnlyAnExistingTextBoxAndKeepItsRichText)
{
    // A change needs a box to act on, so the peer's box is created first and all later steps work
    // on that one.
    Receive(TextMessage(msg::kText, kPeerText, pageId, u"Hello"));
    ASSERT_NE(Text(kPeerText), nullptr);

    // Cut changes and changes of something that is no text box change nothing.
    Receive(Cut(TextMessage(msg::kText2, kPeerText, pageId, u"Bye", 0, CRect(10, 10, 50, 50)), 100));
    // This message is whole, but its id belongs to no object; a change must not create the box it
    // names.
    Receive(TextMessage(msg::kText2, 0x00050099, pageId, u"Bye"));
    EXPECT_EQ(Text(kPeerText)->GetText(), CString(u"Hello"));
    EXPECT_EQ(Text(kPeerText)->GetRect(), CRect(100, 100, 300, 160));

    // The same text and box as in the cut message above now take effect, so it was the cut that
    // kept them out.
    Receive(TextMessage(msg::kText2, kPeerText, pageId, u"Bye", 0, CRect(10, 10, 50, 50)));
    EXPECT_EQ(Text(kPeerText)->GetText(), CString(u"Bye"));
    EXPECT_EQ(Text(kPeerText)->GetRect(), CRect(10, 10, 50, 50));

    // Rich text travels in the tagged message; the change before it carries no text.
    const std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Rich\\par}";
    // Copies the value in host order; ToNet turns the whole message round afterwards, so turning
    // it here too would undo that.
    auto word = [](uint32_t v) {
        Bytes data(4);
        std::memcpy(data.data(), &v, 4);
        return data;
    };
    const kavro::meetings::SNetMsg59Item items[] = {
        { kavro::meetings::SNetObjectProps::kTagFill, kavro::meetings::SNetMsg59::kOneU32, word(0x00FFFF) },
        { kavro::meetings::SNetObjectProps::kTagBorder, kavro::meetings::SNetMsg59::kOneU32, word(0xFF0000) },
        { kavro::meetings::SNetObjectProps::kTagText, kavro::meetings::SNetMsg59::kBytes,
            Bytes(rtf.begin(), rtf.end()) },
    };
    // Build writes host order, while the inbox expects network order. The conversion works in
    // place and has to come before the cut, so that both attempts send the same bytes as far as
    // they go.
    Bytes tagged = kavro::meetings::SNetMsg59::Build(kPeerText, static_cast<uint32_t>(pageId), items);
    kavro::meetings::SNetMsg59::ToNet(tagged.data(), tagged.size());
    // A tagged message cut inside its text item leaves the box as it was.
    Receive(Cut(tagged, tagged.size() - 5));
    EXPECT_FALSE(Text(kPeerText)->IsRichText());
    Receive(tagged);
    ASSERT_TRUE(Text(kPeerText)->IsRichText());
    // The fill shows that the items beside the text were applied as well, as the box had no fill
    // until now.
    EXPECT_EQ(Text(kPeerText)->GetFillColour(), 0x00FFFFu);

    // An empty text in a plain change means that the text stays as it is: the box moves to 20, 20,
    // 80, 60 and keeps its rich text.
    Receive(TextMessage(msg::kText2, kPeerText, pageId, CString(), 0, CRect(20, 20, 80, 60)));
    EXPECT_TRUE(Text(kPeerText)->IsRichText());
    // A rich text box keeps the RTF source itself as its text, so the markup is compared and not
    // just the visible word.
    EXPECT_EQ(Text(kPeerText)->GetText().ToAnsi(), rtf);
    EXPECT_EQ(Text(kPeerText)->GetRect(), CRect(20, 20, 80, 60));
}

} // namespace
