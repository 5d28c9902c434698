/*
 * Drives the meeting outbox without a meeting and checks the messages it writes for strokes, whole
 * objects, object states and partial erases. Each test puts a CMeetingOutbox on a CRecordingRoad,
 * which keeps the type and the bytes of every message in sending order, then calls a listener
 * method or SendObject and compares what was recorded. The road also stands for the meeting's
 * condition: its version and whether it is open are set before the outbox is used. Strokes are fed
 * either by DrawStroke or by hand, always start, points, finish or abandon, and Told turns
 * recorded packets back into a stroke so that two ways of sending can be compared.
 */
#include "capture/outbox/MeetingOutbox.h"
#include "capture/model/LayerList.h"
#include "capture/model/Page.h"
#include "capture/model/WBBgrBitmap.h"
#include "capture/model/WBBoardStroke.h"
#include "capture/model/WBEraserStroke.h"
#include "capture/model/WBFlashObject.h"
#include "capture/model/WBGroupObject.h"
#include "capture/model/WBHighlightStroke.h"
#include "capture/model/WBImageObject.h"
#include "capture/model/WBMouseStroke.h"
#include "capture/model/WBShape.h"
#include "capture/model/WBText.h"
#include "capture/outbox/PrivateLayerFilter.h"
#include "capture/outbox/tests/OutboxTestFakes.h"
#include "common/meetingrecords/NetDocumentMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using outbox_test::CRecordingRoad;

// Draws a stroke of `points` points as the page view does: the header at the first point, the
// points as they come, the release at the last.
void DrawStroke(IModelChangeListener& outbox, CWBStroke& stroke, int points)
{
    // The stroke comes with its first point from its constructor, and the start tells that one. A
    // stroke of `points` points therefore has `points` - 1 left to tell.
    outbox.OnStrokeStarted(IModelChangeListener::SChange::Of(stroke), stroke, 7, SWBPoint { 10, 10, 10, 10 });
    for (int i = 1; i < points; ++i) {
        // The point goes into the stroke before the outbox is called. The argument for the new
        // points stays empty, so the outbox has to find them in the stroke itself.
        stroke.AddPoint(10 + i, 10);
        outbox.OnStrokePointsAdded(IModelChangeListener::SChange::Of(stroke), stroke, 7, {});
    }
    // The release lies on the last point added: 13, 10 for a stroke of four points.
    outbox.OnStrokeFinished(
        IModelChangeListener::SChange::Of(stroke), stroke, 7, SWBPoint { 10 + points - 1, 10, 10.0f + points - 1, 10 });
}

std::string Types(const std::vector<uint8_t>& types)
{
    std::string text;
    for (uint8_t t : types)
        text += (text.empty() ? "" : " ") + std::to_string(t);
    return text;
}

// Traced for version 30000: ten points leave nine after the header; the eighth fills a batch, the
// first 58, and the release sends the ninth in a second one. Nine points leave eight, which go in
// one batch, so the release has no point left and sends 51. With four points the three after the
// header wait for the release. 29999 and 30000 are the two sides of the switch.
TEST(MeetingOutbox, StrokeBeingDrawnIsToldInTheFormTheServersVersionTakes)
{
    struct SCase {
        int32_t version;
        int points;
        std::string types;
    } cases[] = {
        // An older server takes each point as it comes, and the end at the release.
        { 29999, 4, "47 148 50 50 50 51" },
        // A current one takes batches of at least eight points; the release sends the rest.
        { 30000, 4, "47 148 58" },
        { 30000, 10, "47 148 58 58" },
        // Points already told leave only the end to say.
        { 30000, 9, "47 148 58 51" },
    };
    for (const SCase& c : cases) {
        CRecordingRoad road;
        road.version = c.version;
        CMeetingOutbox outbox(road);
        CWBMouseStroke stroke(0x00010001, 4, 0, 10, 10);
        DrawStroke(outbox, stroke, c.points);
        EXPECT_EQ(c.types, Types(road.types)) << "version " << c.version << ", " << c.points << " points";
    }
}

// The call carries only the stroke's id, layer, type and last point, not the stroke, so the end
// message has to be chosen from the type: 51 for the marker, 54 for the sleeve.
TEST(MeetingOutbox, AnAbandonedStrokeEndsWithTheEndMessageOfItsKind)
{
    struct SCase {
        const char* name;
        std::function<CWBStroke*()> make;
        uint8_t end;
    } cases[] = {
        { "marker", [] { return new CWBMouseStroke(0x00010001, 5, 0x0000FF, 10, 10); }, 51 },
        { "sleeve", [] { return new CWBBoardStroke(0x00010001, 3, 0xFF0000, 10, 10, CWBStroke::kPenBlue); }, 54 },
    };
    for (const SCase& c : cases) {
        CRecordingRoad road;
        CMeetingOutbox outbox(road);
        std::unique_ptr<CWBStroke> stroke(c.make());
        outbox.OnStrokeStarted(IModelChangeListener::SChange::Of(*stroke), *stroke, 7, SWBPoint { 10, 10, 10, 10 });
        stroke->AddPoint(12, 10);
        outbox.OnStrokePointsAdded(IModelChangeListener::SChange::Of(*stroke), *stroke, 7, {});
        outbox.OnStrokeAbandoned(IModelChangeListener::SChange::OnLayer(stroke->GetLayerId()),
            { stroke->GetObjectId(), stroke->GetLayerId() }, 7, stroke->GetType(), SWBPoint { 12, 10, 12, 10 });
        // Reading the last element of an empty list is undefined, so the test stops here if
        // nothing was recorded.
        ASSERT_FALSE(road.types.empty()) << c.name;
        EXPECT_EQ(c.end, road.types.back()) << c.name;
    }
}

// The cases are stopped at different places. The private stroke has an open road and must be held
// by the filter; the other is on the default layer, passes the filter, and must be held further on
// because the road is closed.
TEST(MeetingOutbox, DrawingStaysUntoldOnThePrivateLayerAndOutsideAMeeting)
{
    struct SCase {
        const char* name;
        bool open;
        int layer;
    } cases[] = {
        { "private layer", true, CLayerList::kPrivateLayer },
        { "no meeting", false, CLayerList::kDefaultLayer },
    };
    for (const SCase& c : cases) {
        CRecordingRoad road;
        road.open = c.open;
        CMeetingOutbox outbox(road);
        CPrivateLayerFilter entry(outbox);
        CWBMouseStroke stroke(0x00010001, 4, 0, 10, 10);
        // Set before drawing starts, because each change handed to the filter is built from the
        // stroke at that moment.
        stroke.SetLayerId(c.layer);
        // Twelve points leave eleven after the header, more than the eight that make a batch, so
        // silence cannot come from points still waiting.
        DrawStroke(entry, stroke, 12);
        EXPECT_EQ("", Types(road.types)) << c.name;
    }
}

// What a participant makes of a stroke's messages: the header as sent, the points in order, and
// the end message's type and point when there is one.
struct SToldStroke {
    std::vector<uint8_t> header;
    std::vector<std::pair<int, int>> points;
    // Stays 0 when no end message came, and endPoint then means nothing.
    uint8_t endType = 0;
    std::pair<int, int> endPoint;
};

// Reads the packets as a receiver would, by the type in the first byte, so no packet may be empty.
// Headers are kept as raw bytes, while points sent one by one and points sent in batches end up in
// the same list, which makes old and new versions comparable.
SToldStroke Told(const std::vector<std::vector<uint8_t>>& packets)
{
    namespace net = kavro::meetings;
    SToldStroke told;
    for (const auto& packet : packets) {
        switch (packet[0]) {
        case 47:
        case 48:
        case 49:
        case 52:
            told.header = packet;
            break;
        case 50:
        case 53:
        case 51:
        case 54: {
            const auto record = net::SNetMsgPair4::Parse(packet);
            EXPECT_TRUE(record);
            // The record holds unsigned values; the cast gives coordinates left of or above the
            // origin their sign back.
            const std::pair<int, int> point(
                static_cast<int32_t>(record->values[2]), static_cast<int32_t>(record->values[3]));
            if (packet[0] == 50 || packet[0] == 53) {
                told.points.push_back(point);
            } else {
                told.endType = packet[0];
                told.endPoint = point;
            }
            break;
        }
        // A batch can also be the last message of a stroke. It sets no end type, so a stroke that
        // closes with a batch leaves endType at 0.
        case 58: {
            const auto record = net::SNetMsg58::Parse(packet);
            EXPECT_TRUE(record);
            for (const auto& [x, y] : record->points)
                told.points.emplace_back(x, y);
            break;
        }
        // Other messages, such as the 59 and 148 that go with a stroke, say nothing about its
        // points and are skipped.
        default:
            break;
        }
    }
    return told;
}

// Sends one stroke twice: on the first road as it is drawn, on the second in one go when it is
// finished. Someone who watched and someone who joins later must end up with the same header and
// the same points, for each kind of stroke and on both sides of the version switch.
TEST(MeetingOutbox, AStrokeToldWhileItIsDrawnIsTheStrokeToldWhole)
{
    struct SKind {
        const char* name;
        std::function<CWBStroke*()> make;
    } kinds[] = {
        { "marker", [] { return new CWBMouseStroke(0x00010001, 5, 0x0000FF, 100, 100); } },
        { "translucent marker", [] { return new CWBMouseStroke(0x00010001, 5, 0x800000FF, 100, 100); } },
        { "highlighter",
            [] {
                // The highlighter is built from a finished marker stroke and an id, so a local
                // stroke serves as its source.
                CWBMouseStroke first(0x00010001, 20, 0x9900FFFF, 100, 100);
                return new CWBHighlightStroke(first, 0x00010001);
            } },
        { "eraser stroke", [] { return new CWBEraserStroke(0x00010001, 30, 100, 100); } },
        // A sleeve's stroke keeps its pen, which a later change of the markers' colours asks for.
        { "blue sleeve", [] { return new CWBBoardStroke(0x00010001, 3, 0xFF0000, 100, 100, CWBStroke::kPenBlue); } },
    };
    for (int32_t version : { 29999, 30000 })
        for (const SKind& kind : kinds) {
            CRecordingRoad live;
            live.version = version;
            CMeetingOutbox drawing(live);
            std::unique_ptr<CWBStroke> stroke(kind.make());
            stroke->SetLayerId(3);
            drawing.OnStrokeStarted(
                IModelChangeListener::SChange::Of(*stroke), *stroke, 7, SWBPoint { 100, 100, 100, 100 });
            // A zig-zag; now and then two points arrive before the outbox hears of them.
            for (int i = 1; i < 40; ++i) {
                // The fractions are deliberate input: the first point is 106.4, 160.6, so both
                // ways of sending must turn it into the same whole numbers.
                stroke->AddPoint(100.0f + 6.4f * i, i % 2 ? 160.6f : 100.2f);
                // Points 5, 10 and so on up to 35 are added without a call, and the next call has
                // two points to tell. The last, 39, is announced, so none is left unannounced
                // before the release.
                if (i % 5 != 0)
                    drawing.OnStrokePointsAdded(IModelChangeListener::SChange::Of(*stroke), *stroke, 7, {});
            }
            // The release is far from the last point, which is at about 349.6, 160.6. It must not
            // turn into a fortieth point, which the count of 39 below would show.
            drawing.OnStrokeFinished(
                IModelChangeListener::SChange::Of(*stroke), *stroke, 7, SWBPoint { 400, 300, 400, 300 });

            CRecordingRoad whole;
            whole.version = version;
            // A fresh outbox on its own road, so nothing remembered from the drawing can help. No
            // page is given; the stroke alone has to be enough.
            CMeetingOutbox(whole).SendObject(*stroke, nullptr, 7, stroke->GetObjectId(), 0);

            const SToldStroke seen = Told(live.packets);
            const SToldStroke kept = Told(whole.packets);
            const std::string what = std::string(kind.name) + ", version " + std::to_string(version);
            // Compared byte by byte. The live header was written when the stroke had one point and
            // this one when it had forty, so nothing in it may depend on the points that followed.
            EXPECT_EQ(kept.header, seen.header) << what;
            EXPECT_EQ(kept.points, seen.points) << what;
            EXPECT_EQ(39u, seen.points.size()) << what;
            // An end message is not certain: for a marker at version 30000 the 39 points go as
            // four batches of eight and a last one of seven at the release, with no 51. The ends
            // are compared only where both ways sent one.
            if (kept.endType != 0 && seen.endType != 0) {
                EXPECT_EQ(kept.endType, seen.endType) << what;
                EXPECT_EQ(kept.endPoint, seen.endPoint) << what;
            }
        }
}

// The return value is checked along with the messages, as the two do not follow from each other:
// plain text sends 59 57 and returns false, rich text adds another 59 and returns true, and a
// group sends nothing and returns false.
TEST(MeetingOutbox, EachObjectKindTellsItsStateInTheMessagesOfItsKind)
{
    struct SCase {
        const char* name;
        std::function<CWBObject*()> make;
        std::string types;
        bool whole;
    } cases[] = {
        { "background", [] { return new CWBBgrBitmap; }, "59", true },
        { "stroke", [] { return new CWBMouseStroke(0x00010001, 4, 0, 10, 10); }, "59 59", true },
        { "shape", [] { return new CWBShape; }, "59 17", true },
        { "plain text", [] { return new CWBText; }, "59 57", false },
        { "rich text",
            [] {
                auto* text = new CWBText;
                // Markup alone is not enough; the rich flag below is a separate setting, and both
                // are given here to get the third message.
                text->SetText(u"{\\rtf1 x}");
                text->SetRichText(true);
                return text;
            },
            "59 57 59", true },
        { "picture", [] { return new CWBImageObject; }, "59 62 59", true },
        { "movie", [] { return new CWBFlashObject; }, "59 62 59", true },
        { "group", [] { return new CWBGroupObject(5); }, "", false },
    };
    for (const SCase& c : cases) {
        CRecordingRoad road;
        CMeetingOutbox outbox(road);
        std::unique_ptr<CWBObject> object(c.make());
        EXPECT_EQ(c.whole, outbox.OnObjectStateChanged(IModelChangeListener::SChange::Of(*object), *object, 7))
            << c.name;
        EXPECT_EQ(c.types, Types(road.types)) << c.name;
    }
}

TEST(MeetingOutbox, AWholeObjectReachesAPeerThatLacksItWithItsLink)
{
    // Sent whole (a shared document, a late joiner, an undone delete, a paste), an object must
    // be one the receiver can create: a shape as a new shape, not only as a change of one. Its
    // link follows it under the id it is sent with.
    struct SCase {
        const char* name;
        std::function<CWBObject*()> make;
        uint8_t creating; // the first message that makes the object on the other side
    } cases[] = {
        { "shape",
            [] {
                SShapeStyle style;
                style.kind = SShapeStyle::kRectangle;
                auto* shape = new CWBShape(0x00010005, 10, 20, style);
                // Both end points are set before the rectangle is worked out from them.
                shape->SetStartPoint(10, 20);
                shape->SetEndPoint(80, 90);
                shape->UpdateRectFromEndpoints();
                return shape;
            },
            16 },
        { "stroke",
            [] {
                auto* stroke = new CWBMouseStroke(0x00010005, 4, 0, 10, 10);
                stroke->AddPoint(20, 30);
                return stroke;
            },
            47 },
        { "picture",
            [] {
                return new CWBImageObject(
                    0x00010005, nullptr, CWBFlashObject::PlaceholderPicture(), RECT { 10, 10, 60, 60 }, 0, false);
            },
            63 },
        { "text", [] { return new CWBText; }, 46 },
        // One that has shown no picture (it cannot play here) goes with the picture it shows.
        { "movie without a picture",
            [] {
                // Empty image data stands for a movie that has no picture yet. It must still be
                // sent with a 60 and not be dropped.
                CWBImageData none;
                return new CWBFlashObject(0x00010005, nullptr, none, RECT { 10, 10, 90, 70 }, nullptr);
            },
            60 },
    };
    for (const SCase& c : cases) {
        CPage page(7, nullptr, true);
        CWBObject* object = c.make();
        object->SetHyperlink(u"http://example.org/a");
        page.AddObject(object, false, 0, -1);
        CRecordingRoad road;
        CMeetingOutbox(road).SendObject(*object, &page, 7, object->GetObjectId(), 0);
        // Searches for the message that makes the object, not merely for any message about it: a
        // shape needs a 16, while the 17 of a changed shape would not do.
        const auto creating = std::find(road.types.begin(), road.types.end(), c.creating);
        ASSERT_NE(creating, road.types.end()) << c.name << ": " << Types(road.types);
        const auto link = std::find(road.types.begin(), road.types.end(), uint8_t { 149 });
        ASSERT_NE(link, road.types.end()) << c.name << ": " << Types(road.types);
        // The link names its object by id, so it may only come once the receiver has that object.
        EXPECT_LT(creating - road.types.begin(), link - road.types.begin()) << c.name;
        // Types and packets are recorded side by side, one of each per message, so a position in
        // one list is valid in the other.
        const auto told = kavro::meetings::SNetMsg149::Parse(road.packets[link - road.types.begin()]);
        ASSERT_TRUE(told.has_value()) << c.name;
        EXPECT_EQ(object->GetObjectId(), told->objectId) << c.name;
        EXPECT_EQ(u"http://example.org/a", told->link) << c.name;
        // Whatever the kind, the 148 closes the sequence, after the link.
        EXPECT_EQ(148, road.types.back()) << c.name;
    }
}

} // namespace

namespace {

// The stroke is drawn from 10, 10 and then moved by 100, 50, so it shows at 110, 60. The header
// must still say 10, 10 and the first point 20, 30.
TEST(MeetingOutbox, AMovedStrokeSentWholeIsMovedOnceOnTheOtherSide)
{
    // Its points go as drawn and its move in its state: points already moved would be moved again
    // by the state.
    CWBMouseStroke stroke(0x00010005, 4, 0, 10, 10);
    stroke.AddPoint(20, 30);
    stroke.AddPoint(40, 35);
    const CRect page(0, 0, 1000, 750);
    ASSERT_TRUE(stroke.Resize(
        SWBPoint { 100, 50, 100.0f, 50.0f }, 0, 0, 0, 0, false, page, nullptr, SWBPoint { 1, 1, 1.0f, 1.0f }));
    // Makes sure the move took hold. Had it been refused, the points would be unmoved anyway and
    // the checks below would pass without showing anything.
    ASSERT_EQ(110.0f, stroke.GetDisplayPoints()[0].x);
    CRecordingRoad road;
    CMeetingOutbox(road).SendObject(stroke, nullptr, 7, stroke.GetObjectId(), 0);
    const auto header = kavro::meetings::SNetMsgPair6Ex::Parse(road.packets.at(0));
    ASSERT_TRUE(header);
    EXPECT_EQ(10u, header->values[2]);
    EXPECT_EQ(10u, header->values[3]);
    const auto chunk = kavro::meetings::SNetMsg58::Parse(road.packets.at(1));
    ASSERT_TRUE(chunk);
    // Two and not three: the first of the stroke's points travels in the header.
    ASSERT_EQ(2u, chunk->points.size());
    EXPECT_EQ(20, chunk->points[0].first);
    EXPECT_EQ(30, chunk->points[0].second);
}

} // namespace

namespace {

TEST(MeetingOutbox, APartialEraseSendsEachPieceWholeBeforeItsPlace)
{
    // The pieces are new objects to the others: their state alone would name objects they lack.
    // The lowest goes first, so that each is placed above one the others have.
    CPage page(7, nullptr, true);
    // Both pieces are on the page before the outbox is called, 8 below 9, and the outbox looks
    // them up there by id.
    for (const uint32_t id : { 0x00010008u, 0x00010009u }) {
        auto* piece = new CWBMouseStroke(id, 4, 0, 10, 10);
        piece->AddPoint(20, 20);
        page.AddObject(piece, false, 0, -1);
    }
    CRecordingRoad road;
    CMeetingOutbox outbox(road);
    const IModelChangeListener::SObjectRef removed[] = { { 0x00010002, 0 } };
    // Each pair is the erased object and one of its pieces. They are listed top piece first,
    // against the order on the page, so the outbox cannot just follow the list.
    const std::pair<uint32_t, uint32_t> pieces[] = { { 0x00010002, 0x00010009 }, { 0x00010002, 0x00010008 } };
    outbox.OnPartialErase(IModelChangeListener::SChange::Of(removed), page, removed, pieces);
    // An 83 opens and closes the sequence and the 56 comes before the pieces. Then each piece
    // takes six messages: 47 and 58 for the stroke, 59 59 148 after it, and 63 for its place.
    EXPECT_EQ("83 56 47 58 59 59 148 63 47 58 59 59 148 63 83", Types(road.types));
    std::vector<uint32_t> placed;
    for (const auto& packet : road.packets)
        if (const auto place = kavro::meetings::SNetMsg63::Parse(packet); place && packet[0] == 63)
            placed.push_back(place->objectId);
    // Placed from the bottom up: 8 goes first although it was listed second.
    EXPECT_EQ(std::vector<uint32_t>({ 0x00010008u, 0x00010009u }), placed);
}

} // namespace

namespace {

TEST(MeetingOutbox, APieceIsPlacedAboveTheObjectBelowItOnItsOwnLayer)
{
    // The private note between them is not on the others' page: naming it would leave the piece
    // where it arrived, on top.
    CPage page(7, nullptr, true);
    auto* shared = new CWBMouseStroke(0x00010001, 4, 0, 10, 10);
    shared->AddPoint(20, 20);
    page.AddObject(shared, false, 0, -1);
    auto* note = new CWBMouseStroke(0x00010002, 4, 0, 10, 10);
    note->AddPoint(20, 20);
    // Set before the note is added, so the page knows it as private from the start.
    note->SetLayerId(CLayerList::kPrivateLayer);
    page.AddObject(note, false, 0, -1);
    auto* piece = new CWBMouseStroke(0x00010003, 4, 0, 10, 10);
    piece->AddPoint(20, 20);
    page.AddObject(piece, false, 0, -1);
    // The case only means something if the note lies directly under the piece; otherwise the
    // shared stroke would be the plain neighbour and the right answer would come by itself.
    ASSERT_EQ(page.GetObjects().IndexOf(piece), page.GetObjects().IndexOf(note) + 1);
    CRecordingRoad road;
    CMeetingOutbox outbox(road);
    const IModelChangeListener::SObjectRef removed[] = { { 0x00010009, 0 } };
    const std::pair<uint32_t, uint32_t> pieces[] = { { 0x00010009, 0x00010003 } };
    outbox.OnPartialErase(IModelChangeListener::SChange::Of(removed), page, removed, pieces);
    std::optional<uint32_t> lower;
    for (const auto& packet : road.packets)
        if (const auto place = kavro::meetings::SNetMsg63::Parse(packet); place && packet[0] == 63)
            lower = place->lowerObjectId;
    // The search has to step over 2, the private note, and name 1. A missing placement fails too,
    // since the optional would be empty.
    EXPECT_EQ(lower, 0x00010001u);
}

} // namespace

namespace {

TEST(MeetingOutbox, APictureSentWholeIsPlacedAboveTheObjectBelowItOnItsOwnLayer)
{
    // The others' page orders its layers' objects its own way, and lacks the private notes: a
    // neighbour from another layer would put the picture among that layer's objects there.
    struct SCase {
        const char* name;
        std::function<CWBObject*()> make;
    } cases[] = {
        { "picture",
            [] {
                return new CWBImageObject(
                    0x00010009, nullptr, CWBFlashObject::PlaceholderPicture(), RECT { 10, 10, 60, 60 }, 0, false);
            } },
        { "movie",
            [] {
                CWBImageData none;
                return new CWBFlashObject(0x00010009, nullptr, none, RECT { 10, 10, 90, 70 }, nullptr);
            } },
    };
    for (const SCase& c : cases) {
        for (const bool lowestOfItsLayer : { false, true }) {
            CPage page(7, nullptr, true);
            // Each stroke added goes on top of those before it, so the order of the calls below is
            // the order from bottom to top.
            const auto stroke = [&page](uint32_t id, int layer) {
                auto* stroke = new CWBMouseStroke(id, 4, 0, 10, 10);
                stroke->AddPoint(20, 20);
                stroke->SetLayerId(layer);
                page.AddObject(stroke, false, 0, -1);
            };
            // With this stroke the page holds 1 on layer 1, 2 on layer 0, 3 on the private layer
            // and then the object on layer 1, so the answer is 1, past two neighbours. Without it
            // nothing of layer 1 lies below the object.
            if (!lowestOfItsLayer)
                stroke(0x00010001, 1);
            stroke(0x00010002, 0);
            stroke(0x00010003, CLayerList::kPrivateLayer);
            CWBObject* object = c.make();
            object->SetLayerId(1);
            page.AddObject(object, false, 0, -1);
            CRecordingRoad road;
            CMeetingOutbox(road).SendObject(*object, &page, 7, object->GetObjectId(), 0);
            std::optional<uint32_t> lower;
            for (const auto& packet : road.packets)
                if (const auto place = kavro::meetings::SNetMsg63::Parse(packet); place && packet[0] == 63)
                    lower = place->lowerObjectId;
            // When the object is the lowest of its layer, 0xFFFFFFFF is sent in place of an id,
            // and not the id of stroke 2, which is shared but on another layer.
            EXPECT_EQ(lower, lowestOfItsLayer ? 0xFFFFFFFFu : 0x00010001u) << c.name << " " << lowestOfItsLayer;
        }
    }
}

} // namespace
