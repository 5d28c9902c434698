// The object ids a document message names, read from messages the records build, so the table
// and the records cannot drift apart.
#include "common/meetingrecords/NetObjectIds.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsg59.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kavro::meetings;

namespace {

using IdMessage = std::vector<uint8_t>;

// Keeps the ids in the order of the calls, with repeats, so a comparison also catches an id named
// twice or out of order.
std::vector<uint32_t> NamedIds(const IdMessage& message)
{
    std::vector<uint32_t> ids;
    SNetObjectIds::ForEach(message, [&](uint32_t id) { ids.push_back(id); });
    return ids;
}

constexpr uint32_t kObjA = 0x00020007; // user 2's 7th object
constexpr uint32_t kObjB = 0x00010003;
// Differs from the object ids used here, so a page id mistaken for an object id shows up in the
// result.
constexpr uint32_t kIdsPage = 0x00050001;

IdMessage ShapeMsg(uint8_t type)
{
    SNetMsg16 shape;
    shape.type = type;
    shape.objectId = kObjA;
    shape.pageId = kIdsPage;
    // The layer test expects this 9 back for a new shape and no layer for a changed one, though
    // both are built here with the same fields.
    shape.layerId = 9;
    return shape.Build();
}

// N has to be written at the call, because it cannot be deduced from a braced list of values.
template <size_t N> IdMessage LongsMsg(uint8_t type, std::array<uint32_t, N> values)
{
    SNetMsgLongs<N> record;
    record.type = type;
    record.values = values;
    return record.Build();
}

IdMessage StrokeStartMsg(uint8_t type)
{
    SNetMsgPair6Ex start;
    start.type = type;
    // The object id and the page id lead the six values. The 9 in lastValue is what the layer test
    // reads back as the stroke's layer.
    start.values = { kObjA, kIdsPage, 10, 20, 0xFF, 3 };
    start.lastValue = 9;
    return start.Build();
}

IdMessage TextMsg(uint8_t type)
{
    SNetMsg46 text;
    text.values = { kObjA, kIdsPage, 1, 2, 3, 4, 5, 6 };
    text.text = u"hi";
    IdMessage m = text.Build();
    // The type is replaced after Build so that both text types get the same bytes, text and layer
    // included; a 57 built as such ends after its fixed part.
    m[0] = type;
    return m;
}

// Carries no picture data and nothing after the header, so it stands for a chunk that names no
// layer. A caller that wants a layer appends it.
IdMessage PictureMsg(uint8_t type)
{
    SNetMsg60 chunk;
    chunk.type = type;
    chunk.part.objectId = kObjA;
    chunk.part.pageId = kIdsPage;
    return chunk.Build();
}

} // namespace

TEST(NetObjectIds, EveryDocumentMessageNamesTheObjectsItsRecordHolds)
{
    struct SCase {
        const char* what;
        IdMessage message;
        std::vector<uint32_t> ids;
    };
    SNetMsg58 points;
    points.objectId = kObjA;
    points.pageId = kIdsPage;
    points.points = { { 1, 2 } };
    SNetMsg62 placed;
    placed.part.objectId = kObjA;
    placed.part.pageId = kIdsPage;
    SNetMsg63 order;
    order.pageId = kIdsPage;
    // The object below is named before the one being placed, so the expected ids are kObjB and
    // then kObjA.
    order.lowerObjectId = kObjB;
    order.count = 1;
    order.objectId = kObjA;
    SNetMsg63 bottom = order;
    // All bits set means that no object lies below, so only the placed object may be named.
    bottom.lowerObjectId = 0xFFFFFFFFu;
    SNetMsgObjectsDeleted deleted;
    deleted.pageId = kIdsPage;
    deleted.objectIds = { kObjA, kObjB };
    SNetMsg149 link;
    link.objectId = kObjA;
    link.pageId = kIdsPage;
    link.link = u"https://example.org";
    SNetMsg153 group;
    group.pageId = kIdsPage;
    group.groupId = kObjB;
    // The group's own id is expected first and its members after it, in their list order.
    group.items = { kObjA, 0x00020008 };
    const SNetMsg59Item flag { 1, SNetMsg59::kBytes, { 1 } };
    IdMessage props = SNetMsg59::Build(kObjA, kIdsPage, { &flag, 1 });
    // The ids are read from messages as they travel, so the host-order result of Build has to be
    // converted first, or kObjA would come out with its bytes reversed.
    SNetMsg59::ToNet(props.data(), props.size());
    IdMessage cut = ShapeMsg(msg::kShapeNew);
    // Four bytes are the type and three of the four id bytes.
    cut.resize(4);
    IdMessage deletedCut = deleted.Build();
    // The message still announces two ids but keeps only two bytes of the second. The first must
    // be named and the partial one left out.
    deletedCut.resize(deletedCut.size() - 2); // the second id does not fit

    // Some values in an object's place name no object: 0xFFFFFFFF and 0xFFFFFFFE in a time stamp
    // stand for the page and the background, and a parent of 0 means no parent. These must not be
    // reported, and neither must page ids.
    const SCase cases[] = {
        { "new shape", ShapeMsg(msg::kShapeNew), { kObjA } },
        { "changed shape", ShapeMsg(msg::kShapeChanged), { kObjA } },
        { "new text", TextMsg(msg::kText), { kObjA } },
        { "changed text", TextMsg(msg::kText2), { kObjA } },
        { "pen stroke", StrokeStartMsg(msg::kStrokeStart), { kObjA } },
        { "eraser stroke", StrokeStartMsg(msg::kStrokeStart48), { kObjA } },
        { "highlighter stroke", StrokeStartMsg(msg::kStrokeStart49), { kObjA } },
        { "board stroke", StrokeStartMsg(msg::kBoardStrokeStart), { kObjA } },
        { "stroke point", LongsMsg<4>(msg::kStrokePoint, { kObjA, kIdsPage, 1, 2 }), { kObjA } },
        { "stroke end", LongsMsg<4>(msg::kStrokeEnd, { kObjA, kIdsPage, 1, 2 }), { kObjA } },
        { "board point", LongsMsg<4>(msg::kBoardStrokePoint, { kObjA, kIdsPage, 1, 2 }), { kObjA } },
        { "board end", LongsMsg<4>(msg::kBoardStrokeEnd, { kObjA, kIdsPage, 1, 2 }), { kObjA } },
        { "stroke points", points.Build(), { kObjA } },
        { "tagged properties", props, { kObjA } },
        { "picture chunk, in the sender's order", PictureMsg(msg::kObjectEdit60), { kObjA } },
        { "movie chunk", PictureMsg(msg::kObjectEdit61), { kObjA } },
        { "placement", placed.Build(), { kObjA } },
        { "order above another", order.Build(), { kObjB, kObjA } },
        { "order at the bottom", bottom.Build(), { kObjA } },
        { "deleted", deleted.Build(), { kObjA, kObjB } },
        { "deleted, cut short", deletedCut, { kObjA } },
        { "time stamp", LongsMsg<3>(msg::kObjectTime, { kObjA, kIdsPage, 100 }), { kObjA } },
        { "a page's time stamp", LongsMsg<3>(msg::kObjectTime, { 0xFFFFFFFFu, kIdsPage, 100 }), {} },
        { "the background's time stamp", LongsMsg<3>(msg::kObjectTime, { 0xFFFFFFFEu, kIdsPage, 100 }), {} },
        { "link", link.Build(), { kObjA } },
        { "group's parent", LongsMsg<4>(msg::kPageValuePair, { 0, kIdsPage, kObjA, kObjB }), { kObjA, kObjB } },
        { "group without parent", LongsMsg<4>(msg::kPageValuePair, { 0, kIdsPage, kObjA, 0 }), { kObjA } },
        { "group's members", group.Build(), { kObjB, kObjA, 0x00020008 } },
        { "page added", LongsMsg<2>(msg::kPageAdded, { kIdsPage, 0 }), {} },
        { "undo mark", LongsMsg<1>(msg::kUndoBatchMark, { kIdsPage }), {} },
        { "cut before its id ends", cut, {} },
    };
    for (const SCase& c : cases)
        EXPECT_EQ(NamedIds(c.message), c.ids) << c.what;
}

TEST(NetObjectIds, APointerSaysWhoseItIs)
{
    SNetMsg147 pointer;
    pointer.userId = 3;
    // A pointer message names a user and no object, so its id comes from SpeakerOf while ForEach
    // reports nothing.
    EXPECT_EQ(SNetObjectIds::SpeakerOf(pointer.Build()), 3u);
    IdMessage cut = pointer.Build();
    // Cut inside the user id, with three of its four bytes left, the message has no speaker; 0
    // would be wrong, as it would look like an id.
    cut.resize(4);
    EXPECT_EQ(SNetObjectIds::SpeakerOf(cut), std::nullopt);
    EXPECT_EQ(SNetObjectIds::SpeakerOf(ShapeMsg(msg::kShapeNew)), std::nullopt);
    EXPECT_TRUE(NamedIds(pointer.Build()).empty());
}

TEST(NetObjectIds, MessagesThatPutAnObjectOnALayerOrChangeALayerNameIt)
{
    IdMessage pictureWithLayer = PictureMsg(msg::kObjectEdit60);
    // The layer is big-endian here: 0x0F * 256 + 0xF0 = 4080. The chunk states a data length of 0,
    // so these four bytes directly after the header are the layer and not picture data.
    for (uint8_t b : { 0, 0, 0x0F, 0xF0 }) // the layer follows the (empty) chunk: 4080
        pictureWithLayer.push_back(b);
    IdMessage strokeCut = StrokeStartMsg(msg::kStrokeStart);
    // One missing byte makes the layer field incomplete, and a partial number must not be reported
    // as a layer.
    strokeCut.resize(strokeCut.size() - 1);
    SNetMsgLayerInfo added;
    added.pageId = kIdsPage;
    added.layerId = 4080;
    added.name = u"notes";
    const struct {
        const char* what;
        IdMessage message;
        std::vector<uint32_t> layers;
    } cases[] = {
        { "new shape", ShapeMsg(msg::kShapeNew), { 9 } },
        { "new text, its layer after the text", TextMsg(msg::kText), { 0 } },
        { "pen stroke", StrokeStartMsg(msg::kStrokeStart), { 9 } },
        { "board stroke", StrokeStartMsg(msg::kBoardStrokeStart), { 9 } },
        { "stroke start without its last field", strokeCut, {} },
        { "the last chunk of a picture", pictureWithLayer, { 4080 } },
        { "a chunk before the last", PictureMsg(msg::kObjectEdit60), {} },
        { "layer added", added.Build(), { 4080 } },
        { "layer deleted", LongsMsg<3>(msg::kLayerDeleted, { 0, kIdsPage, 4 }), { 4 } },
        { "layer moved behind another", LongsMsg<4>(msg::kLayerMoved, { 0, kIdsPage, 4, 4080 }), { 4, 4080 } },
        // A change names the object; where the object lies is the receiver's to know.
        { "changed shape", ShapeMsg(msg::kShapeChanged), {} },
        { "tagged properties", LongsMsg<2>(msg::kObjectProps, { kObjA, kIdsPage }), {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(SNetObjectIds::LayersOf(c.message), c.layers) << c.what;
}
