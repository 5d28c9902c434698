// What an object's state tells a meeting, byte for byte, and what the same messages do to the
// object of a participant who receives them: tagged properties, a stroke's transform, a text
// box's state, a shape and a picture's settings.
#include "capture/document/tests/ReceivingTestFakes.h"
#include "capture/model/tests/ObjectMakers.h"
#include "capture/outbox/ObjectRecords.h"
#include "capture/outbox/tests/OutboxTestFakes.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsg59.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace model_test;
using outbox_test::CMeetingDocument;

// Follows one state change out as bytes and back into a second object, so the sending and the
// receiving side are held to the same layout.
TEST(CWBObjectMeeting, SendsMirrorAndLockAsMessage59)
{
    CMeetingDocument document;
    CWBObject object(0x00030004, 0, 0, 0);
    object.SetLocked(true);
    EXPECT_TRUE(
        document.GetChangeListener().OnObjectStateChanged(IModelChangeListener::SChange::Of(object), object, -32));
    ASSERT_EQ(document.packets.size(), 1u);
    // After the type byte come the object id and the number passed to the listener (-32 is FF FF
    // FF E0), four bytes each, high byte first. Each item is then a tag, a type, a two-byte length
    // and the value: tag 6 carries mirroring as 0, tag 7 the lock as 1, and a single 0 ends the
    // list.
    const Bytes want { 59, 0x00, 0x03, 0x00, 0x04, 0xFF, 0xFF, 0xFF, 0xE0, 6, 5, 0, 1, 0, 7, 5, 0, 1, 1, 0 };
    EXPECT_EQ(document.packets[0], want);

    // The receiver reads the record and hands its values over.
    CWBObject peer(0x00030004, 0, 0, 0);
    // The peer starts out mirrored, so the check below passes only if a flag that is off is sent
    // as an explicit 0 and not left out.
    peer.SetMirrored(true);
    EXPECT_TRUE(ReceiveTagged(peer, want));
    EXPECT_FALSE(peer.IsMirrored());
    EXPECT_TRUE(peer.IsLocked());
}

TEST(CWBObjectMeeting, TaggedItemsMustLieInsideTheMessage)
{
    // Host order. An item that ends with the message counts even without the end mark after it
    // (every reader of these items agrees on that); one that reaches past the message does not.
    Bytes message { 59, 0, 0, 0, 0, 0, 0, 0, 0, 6, 5, 1, 0, 1, 7, 5, 1, 0, 1 };
    CWBObject object;
    EXPECT_TRUE(ReceiveTaggedHostOrder(object, message));
    EXPECT_TRUE(object.IsMirrored());
    EXPECT_TRUE(object.IsLocked());
    // The second item declares two bytes but only one is left. The message still succeeds and the
    // mirror item before it stays applied; only the cut item is dropped.
    Bytes overrun { 59, 0, 0, 0, 0, 0, 0, 0, 0, 6, 5, 1, 0, 1, 7, 5, 2, 0, 1 };
    CWBObject cut;
    EXPECT_TRUE(ReceiveTaggedHostOrder(cut, overrun));
    EXPECT_TRUE(cut.IsMirrored());
    EXPECT_FALSE(cut.IsLocked());

    // An unknown tag is passed over by its length.
    Bytes skip { 59, 0, 0, 0, 0, 0, 0, 0, 0, 9, 3, 4, 0, 7, 7, 7, 7, 7, 5, 1, 0, 1, 0 };
    CWBObject other;
    ReceiveTaggedHostOrder(other, skip);
    EXPECT_TRUE(other.IsLocked());
    // An empty message is accepted as well; it is no error to receive nothing.
    EXPECT_TRUE(other.ApplyReceivedProps({}));
}

TEST(CWBStroke, TransformTravelsAsMessage59)
{
    CMeetingDocument document;
    auto stroke = Line({ { 0, 0 }, { 10, 10 } });
    // Values are chosen to show the scaling on the wire: offsets travel in tenths, scale values in
    // thousandths, all as whole numbers.
    stroke->SetTransform(1.25f, -3, 1.5f, -1, -1);
    stroke->SetAngle(4500);
    ASSERT_TRUE(
        document.GetChangeListener().OnObjectStateChanged(IModelChangeListener::SChange::Of(*stroke), *stroke, 7));
    ASSERT_EQ(document.packets.size(), 2u);
    const Bytes& m = document.packets[1];
    // Offset 1.25 becomes 12.5 and is rounded to 13, and -3 becomes -30 (FF FF FF E2). Scale 1.5
    // becomes 1500 (05 DC) and each -1 becomes -1000 (FF FF FC 18). The angle goes unscaled, 4500
    // being 11 94.
    const Bytes want { 59, 0, 0, 0, 1, 0, 0, 0, 7, //
        1, 2, 0, 8, 0, 0, 0, 13, 0xFF, 0xFF, 0xFF, 0xE2, //
        5, 4, 0, 12, 0, 0, 0x05, 0xDC, 0xFF, 0xFF, 0xFC, 0x18, 0xFF, 0xFF, 0xFC, 0x18, //
        4, 1, 0, 4, 0, 0, 0x11, 0x94, 0 };
    EXPECT_EQ(m, want);

    auto peer = Line({ { 0, 0 }, { 10, 10 } });
    ASSERT_TRUE(ReceiveTagged(*peer, m));
    // The peer ends at 1.3 although the sender holds 1.25: tenths are all that is sent, so the two
    // sides may differ by up to half a tenth.
    EXPECT_FLOAT_EQ(peer->GetOffsetX(), 1.3f);
    EXPECT_FLOAT_EQ(peer->GetScaleX(), 1.5f);
    EXPECT_EQ(peer->GetAngle(), 4500);
    EXPECT_EQ(peer->GetDisplayPoints().GetSize(), 2);
}

TEST(CWBStroke, TransformAndFlagsOfOneMessageAreReadAlike)
{
    // An angle followed by the lock flag, in network order as it arrives. However the message
    // ends, the page's conversion, the object's flags and the stroke's transform must see the
    // same items: an item that ends with the message counts, one cut short does not.
    const Bytes whole { 59, 0, 0, 0, 1, 0, 0, 0, 7, 4, 1, 0, 4, 0, 0, 0x11, 0x94, 7, 5, 0, 1, 1, 0 };
    // The whole message is 23 bytes: 9 of header, 8 for the angle item, 5 for the lock item and
    // the end mark. Length 22 loses only the end mark, 21 loses the lock's value, and 16 loses the
    // last byte of the angle, which then stays 0 rather than being read in part.
    const struct {
        size_t length;
        bool locked;
        int32_t angle;
    } cases[] = { { whole.size(), true, 4500 }, { whole.size() - 1, true, 4500 }, { whole.size() - 2, false, 4500 },
        { 16, false, 0 } };
    for (const auto& c : cases) {
        const Bytes received(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(c.length));
        auto peer = Line({ { 0, 0 }, { 10, 10 } });
        ASSERT_TRUE(ReceiveTagged(*peer, received));
        EXPECT_EQ(peer->IsLocked(), c.locked) << c.length;
        EXPECT_EQ(peer->GetAngle(), c.angle) << c.length;
    }
}

TEST(CWBTextMessage, RichTextSendsItsStateThenItsTaggedProperties)
{
    auto box = Box(kRtf);
    box->SetLayerId(7);
    CMeetingDocument document;
    EXPECT_TRUE(
        document.GetChangeListener().OnObjectStateChanged(IModelChangeListener::SChange::Of(*box), *box, 0x00010002));
    ASSERT_EQ(document.packets.size(), 3u);
    const Bytes& state = document.packets[1];
    // 105 fixed bytes, one terminating 0 for the empty text and four bytes of layer id make 110.
    // Rich text leaves this field empty because it travels in the tagged message that follows.
    ASSERT_EQ(state.size(), 110u); // empty text
    EXPECT_EQ(state[0], 57);
    EXPECT_EQ(Bytes(state.begin() + 1, state.begin() + 9), (Bytes { 0, 2, 0, 3, 0, 1, 0, 2 }));
    // The last nine bytes are the text colour in four, the text's terminator, and layer id 7 in
    // four.
    EXPECT_EQ(Bytes(state.begin() + 101, state.end()), (Bytes { 0, 0x11, 0x22, 0x33, 0, 0, 0, 0, 7 }));
    // The font record starts at byte 41; its face name follows five 4-byte numbers and eight
    // single bytes, so it begins at 69 and runs 32 bytes up to the colour at 101.
    EXPECT_EQ(state[41 + 20 + 8], 'A');

    Bytes tagged = document.packets[2];
    EXPECT_EQ(tagged[0], 59);
    CWBText peer;
    // Start colours differ from the sent ones, so the checks below can only pass on values taken
    // from the message.
    peer.SetColours(0, 1, 2);
    ASSERT_TRUE(ReceiveTagged(peer, tagged));
    EXPECT_EQ(peer.GetFillColour(), 0x445566u);
    EXPECT_EQ(peer.GetBorderColour(), 0x778899u);
    EXPECT_EQ(peer.GetText(), kRtf);
    EXPECT_TRUE(peer.IsRichText());

    auto received = SReceivedRecords::Text(state);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->objectId, 0x00020003u);
    EXPECT_EQ(received->layerId, 7u);
    EXPECT_EQ(received->props.rect, CRect(10, 20, 210, 120));
    EXPECT_EQ(received->props.textColour, 0x112233u);
    EXPECT_EQ(std::u16string(received->props.font.lfFaceName), u"Arial");
}

TEST(CWBTextMessage, PlainTextTravelsInsideItsStateAndReportsNoTaggedMessage)
{
    auto box = Box(u"caf\u00e9");
    CMeetingDocument document;
    // False here means that no tagged message was sent, not that sending failed: the state message
    // still went out as the second packet.
    EXPECT_FALSE(document.GetChangeListener().OnObjectStateChanged(IModelChangeListener::SChange::Of(*box), *box, 1));
    ASSERT_EQ(document.packets.size(), 2u);
    const Bytes& state = document.packets[1];
    // Text starts right after the fixed 105 bytes, one byte a character, so the accented letter is
    // the single byte E9, and a 0 closes it.
    EXPECT_EQ(Bytes(state.begin() + 105, state.begin() + 110), (Bytes { 'c', 'a', 'f', 0xE9, 0 }));
    auto received = SReceivedRecords::Text(state);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->props.text, CString(u"caf\u00e9"));

    // Without its layer id the text runs to the end; shorter than the fixed part is nothing.
    const Bytes noLayer(state.begin(), state.end() - 5);
    received = SReceivedRecords::Text(noLayer);
    ASSERT_TRUE(received);
    EXPECT_FALSE(received->layerId);
    EXPECT_EQ(received->props.text, CString(u"caf\u00e9"));
    // 104 bytes is one short of the fixed part.
    EXPECT_FALSE(SReceivedRecords::Text(Bytes(state.begin(), state.begin() + 104)));
}

TEST(CWBTextMessage, TaggedItemsShorterThanTheirValueAreSkipped)
{
    // Items: fill with 2 bytes only, border with 4, then a text item whose length runs past
    // the message.
    const Bytes message
        = { 59, 0, 0, 0, 1, 0, 0, 0, 1, 12, 5, 2, 0, 0xAA, 0xBB, 13, 5, 4, 0, 1, 2, 3, 4, 14, 5, 50, 0, 'x' };
    CWBText box;
    box.SetColours(0, 0x10, 0x20);
    box.SetText(u"kept");
    // The message as a whole is accepted. The short fill item is still stepped over by its
    // declared 2 bytes, which is why the border after it is read correctly, low byte first; fill
    // and text keep their earlier values.
    ASSERT_TRUE(ReceiveTaggedHostOrder(box, message));
    EXPECT_EQ(box.GetFillColour(), 0x10u);
    EXPECT_EQ(box.GetBorderColour(), 0x04030201u);
    EXPECT_EQ(box.GetText(), CString(u"kept"));
}

TEST(CWBShapeRecord, FillsAreNeitherStoredNorSent)
{
    SShapeStyle style = Style(SShapeStyle::kRectangle, 0);
    style.fillColour = 0x00FF00;
    style.secondColour = 0x0000FF;
    style.texture = u"/tmp/t.png";
    auto shape = MakeShape(style, 0, 0, 50, 50);
    CWBShape back;
    // The file round trip: both fill colours come back as -1, the value for no colour, and the
    // texture name comes back empty.
    Load(Store([&](CArchive& ar) { shape->Serialize(ar); }), [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_EQ(back.GetStyle().fillColour, -1);
    EXPECT_EQ(back.GetStyle().secondColour, -1);
    EXPECT_TRUE(back.GetStyle().texture.IsEmpty());
    auto message = kavro::meetings::SNetMsg16::Parse(SObjectRecords::Shape(*shape, 17, 1));
    ASSERT_TRUE(message);
    // The message gives the same -1 as the stored file, so participants and a reopened document
    // agree on an unfilled shape.
    EXPECT_EQ(SReceivedRecords::Shape(*message).style.fillColour, -1);
}

TEST(CWBShapeMessage, SendsTheBaseTagsThenMessage17ByteForByte)
{
    SShapeStyle style = Style(SShapeStyle::kLine, 2, 0x0102, 0x00A0B0C0);
    style.translucent = 1;
    auto shape = MakeShape(style, -2, 3, 0x1234, 5);
    shape->SetLayerId(0x0A0B);
    shape->SetAngle(-9000);
    CMeetingDocument document;
    EXPECT_TRUE(document.GetChangeListener().OnObjectStateChanged(
        IModelChangeListener::SChange::Of(*shape), *shape, 0x00050001));
    ASSERT_EQ(document.packets.size(), 2u);
    EXPECT_EQ(document.packets[0][0], 59);
    // After the type come object id, listener number, layer id and angle, four bytes each; -9000
    // is FF FF DC D8. Four single bytes of style follow, then the colour in four and the width in
    // two. The corners take two signed bytes each, so -2 is FF FE.
    const Bytes expected = { 17, 0x00, 0x01, 0x00, 0x07, 0x00, 0x05, 0x00, 0x01, 0x00, 0x00, 0x0A, 0x0B, 0xFF, 0xFF,
        0xDC, 0xD8, 0, 2, 1, 1, 0x00, 0xA0, 0xB0, 0xC0, 0x01, 0x02, 0xFF, 0xFE, 0x00, 0x03, 0x12, 0x34, 0x00, 0x05 };
    EXPECT_EQ(document.packets[1], expected);

    // The same parser reads type 17 here, and the round trip must give back an equal style and the
    // negative corner and angle with their signs.
    auto parsed = kavro::meetings::SNetMsg16::Parse(expected);
    ASSERT_TRUE(parsed);
    const SWBShapeObjectProps props = SReceivedRecords::Shape(*parsed);
    EXPECT_EQ(props.x1, -2);
    EXPECT_EQ(props.x2, 0x1234);
    EXPECT_EQ(props.angle, -9000);
    EXPECT_TRUE(props.style == style);
    CWBShape received;
    ASSERT_TRUE(received.ApplyProps(props));
    EXPECT_EQ(received.GetRect(), CRect(-2, 3, 0x1234, 5));
}

TEST(CWBShapeMessage, ReceivedKindsAreClamped)
{
    kavro::meetings::SNetMsg16 message;
    message.shapeKind = 200;
    message.subKind = 99;
    // Out-of-range bytes are pulled down to the highest accepted value, 200 to 2 and 99 to 8,
    // instead of the shape being refused.
    const SWBShapeObjectProps props = SReceivedRecords::Shape(message);
    EXPECT_EQ(props.style.kind, 2u);
    EXPECT_EQ(props.style.subKind, 8u);
}

TEST(CWBImageObjectMeeting, SettingsTravelAsGeometryAndTaggedItems)
{
    CMeetingDocument document;
    auto picture = Picture(Halves(), RECT { 10, 20, 110, 70 });
    picture->SetCrop(0.25f, 0.5f, 0.5f, 0.5f, false, RECT {}, nullptr);
    picture->AddTransparentColor(0x00FF0000, false);
    picture->AddTransparentColor(0x000000FF, true);
    picture->SetOpacity(40);
    ASSERT_TRUE(
        document.GetChangeListener().OnObjectStateChanged(IModelChangeListener::SChange::Of(*picture), *picture, 7));
    ASSERT_EQ(document.packets.size(), 3u);
    EXPECT_EQ(document.packets[1].size(), 22u);
    EXPECT_EQ(document.packets[1][0], 62);

    // The peer is built with the same rectangle because only the tagged packet is handed to it;
    // the geometry goes separately in the 22-byte message 62.
    auto peer = Picture(Halves(), RECT { 10, 20, 110, 70 });
    ASSERT_TRUE(ReceiveTagged(*peer, document.packets[2]));
    EXPECT_EQ(peer->GetCrop(), (SWBRectF { 0.25f, 0.5f, 0.5f, 0.5f }));
    EXPECT_TRUE(peer->IsTransparent());
    // Both colours arrive, in the order they were added.
    EXPECT_EQ(peer->GetTransparentColours(), (std::vector<uint32_t> { 0x00FF0000, 0x000000FF }));
    EXPECT_EQ(peer->GetOpacity(), 40);

    // A colour item that is not whole colours, or too long, refuses the message while
    // transparency is on.
    using kavro::meetings::SNetMsg59;
    // A colour takes four bytes: 10 is not a multiple of four, 204 is 51 colours and too long, and
    // 200 is 50 colours and accepted.
    for (size_t length : { size_t(10), size_t(204), size_t(200) }) {
        const kavro::meetings::SNetMsg59Item items[] = { { 9, SNetMsg59::kBytes, { 1 } },
            { 10, SNetMsg59::kBytes, Bytes(length, 0x11) }, { 11, SNetMsg59::kBytes, { 10 } } };
        Bytes message = SNetMsg59::Build(1, 7, items);
        auto target = Picture(Halves());
        const bool applied = ReceiveTaggedHostOrder(*target, message);
        EXPECT_EQ(applied, length == 200) << length;
        // The opacity item comes after the colours, so a refused message leaves opacity at its
        // initial 100; only the accepted one sets it to 10.
        EXPECT_EQ(target->GetOpacity(), length == 200 ? 10 : 100) << length;
    }
}
