// What another participant's records may change on a page, through the whole road a record takes
// (queued, pumped, judged, applied): nothing of the private layer, and nothing at all once nobody
// else in the meeting may annotate, whatever record names it.

#include "DocTestSupport.h"

#include "capture/document/DocumentMeeting.h"
#include "capture/model/LayerList.h"
#include "capture/model/Page.h"
#include "capture/model/WBImageObject.h"
#include "capture/model/WBShape.h"
#include "capture/model/WBText.h"
#include "capture/model/tests/ObjectMakers.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsg59.h"
#include "common/meetingrecords/NetMsgShapes.h"
#include "common/meetingrecords/NetSessionMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

namespace inbound_guard_test {

using namespace doc_test;
namespace net = kavro::meetings;
namespace msg = kavro::meetings::msg;

// Builds a host's page, feeds it hand-made records and compares a text dump of the page before and
// after. SHostPage sets up the document, brings in the guest and places the same objects on two
// layers. Its Receive queues and pumps one record, and its Picture writes the dump. The first test
// compares dumps of separate SHostPage instances, so building one must give the same object ids,
// places and times each time. Each test also sends a record that must get through, which shows
// that the refused ones were well formed.
constexpr uint16_t kHost = 1;
// The guest's number is also the upper half of the object ids it hands out, as in guestObject
// further down.
constexpr uint16_t kGuest = 5;

// A host's page with the same objects on a shared layer and on its private layer, and a guest
// who may annotate.
struct SHostPage {
    // Plain pointers to objects handed to the page, with nothing here deleting them. They are read
    // while a record is being built; after a delete or rewrite record has been applied they may no
    // longer point to a live object.
    struct SObjects {
        CWBText* box = nullptr;
        CWBImageObject* picture = nullptr;
        CWBShape* shape = nullptr;
        int32_t group = 0; // the shape and a second one, linked
        // The third and fourth shapes, linked, so that record 152 has a second group to name as
        // the parent.
        int32_t otherGroup = 0;
    };

    // The order matters: the document needs a page and its own user id before the guest's record
    // is pumped, and both must be there before Make asks for object ids and fills the current
    // page.
    SHostPage()
        : doc(&host)
    {
        doc.OnNewDocument();
        doc.OnUserIdAssigned(kHost);
        net::SNetMsgUserInfo guest;
        guest.userId = kGuest;
        guest.name = u"Gero";
        Receive(guest.Build());
        shared = Make(CLayerList::kDefaultLayer, 0);
        // The private copies lie 400 lower. The tallest item ends at y + 60, so the shared ones
        // stay within 0 to 60 and the private ones within 400 to 460, and no two overlap.
        notes = Make(CLayerList::kPrivateLayer, 400);
        Page()->GetUndoManager().Clear();
    }

    CPage* Page() { return doc.GetCurrentPage(); }
    int PageId() { return Page()->GetPageId(); }
    // Queues one record and pumps with no batch limit (-1), so its effect, if it has one, can be
    // compared as soon as this returns.
    void Receive(const Bytes& message)
    {
        doc.Meeting().QueuePacket(message.data(), static_cast<int>(message.size()));
        doc.Meeting().ProcessQueuedPackets(-1, false);
    }

    // Adds the box, the picture and four shapes in that fixed order. The two records numbered 63
    // depend on it, since the box starts below the picture.
    SObjects Make(int layer, int y)
    {
        SObjects made;
        // The layer is set before the object joins the page, so the object is never on the page
        // under a different layer.
        const auto place = [&](CWBObject* object) {
            object->SetLayerId(layer);
            Page()->AddObject(object, false, 0, -1);
        };
        made.box = new CWBText(doc.NewObjectId(), 10, y + 10, 10, y + 10, 210, y + 60, CString(u"my own words"),
            0x0000FF, CWBText::kNoColour, CWBText::kNoColour, model_test::Font(-16), 0);
        place(made.box);
        CWBImageData store;
        const Bytes png = model_test::Encode(model_test::Halves(), "PNG");
        // An EXPECT rather than an ASSERT, because a fatal gtest assertion needs a function that
        // returns void.
        EXPECT_TRUE(store.LoadFromBytes(png.data(), png.size()));
        made.picture = new CWBImageObject(doc.NewObjectId(), nullptr, store, { 300, y, 340, y + 20 }, 0, true);
        place(made.picture);
        CWBShape* shapes[4];
        // Shapes 40 wide with gaps of 20: they start at 400, 460, 520 and 580 and end at 440, 500,
        // 560 and 620.
        for (int i = 0; i < 4; ++i) {
            shapes[i] = new CWBShape(doc.NewObjectId(), 0, 0, model_test::Style(SShapeStyle::kRectangle, 0));
            shapes[i]->SetStartPoint(400 + 60 * i, y);
            shapes[i]->SetEndPoint(440 + 60 * i, y + 40);
            // The rectangle is derived from the two end points, so this has to follow both
            // setters.
            shapes[i]->UpdateRectFromEndpoints();
            place(shapes[i]);
        }
        made.shape = shapes[0];
        made.group = Page()->GroupObjects({ shapes[0], shapes[1] }, 0);
        // Gives the group a link of its own, so that the record that changes a group's link has
        // something to replace.
        Page()->SetGroupHyperlink(made.group, CString(u"https://example.org/mine"), true);
        made.otherGroup = Page()->GroupObjects({ shapes[2], shapes[3] }, 0);
        return made;
    }

    // What the page holds, in order, as far as any record could change it.
    std::string Picture()
    {
        // Objects are written in the page's own order, so a record that merely restacks them
        // changes the text too. A string also lets gtest print both versions when they differ.
        std::ostringstream out;
        for (const CObject* item : Page()->GetObjects()) {
            const auto* o = static_cast<const CWBObject*>(item);
            const CRect r = o->GetBoundingRect();
            // std::hex stays in force on the stream, so std::dec has to follow the id; without it
            // the layer, the group and the coordinates would come out in hex as well.
            out << std::hex << o->GetObjectId() << std::dec << " layer " << o->GetLayerId() << " group "
                << o->GetGroupId() << " at " << r.left << ',' << r.top << ',' << r.right << ',' << r.bottom << " angle "
                << o->GetAngle() << (o->IsLocked() ? " locked" : "") << " time " << o->GetTimeStamp() << " link '"
                << o->GetHyperlink().ToUtf8() << "'";
            if (const auto* text = dynamic_cast<const CWBText*>(o))
                out << " text '" << text->GetText().ToUtf8() << "'";
            out << '\n';
        }
        // A group's parent and link live in the page's group map and not in its objects, so the
        // lines above would miss a change to them.
        for (const auto& [group, parent] : Page()->GetGroupMap().GetParents())
            out << "group " << group << " parent " << parent << " link '"
                << Page()->GetGroupMap().GetGroupText(group).ToUtf8() << "'\n";
        // Covers records aimed at a layer itself, such as one that hides or moves it.
        const CLayerList& layers = Page()->GetLayers();
        for (int i = 0; i < layers.GetCount(); ++i)
            out << "layer " << layers.GetAt(i).id << (layers.GetAt(i).visible ? " shown" : " hidden")
                << (layers.GetAt(i).locked ? " locked" : "") << '\n';
        return out.str();
    }

    // Declared before doc, which is given its address: members are built in this order and
    // destroyed in reverse, so the host outlives the document.
    CFakeHost host;
    MeetingDoc doc;
    SObjects shared;
    SObjects notes;
};

// Wraps a single property in a 59 record. ToNet works in place on the finished message, so it
// comes after Build.
Bytes Props(uint32_t id, int pageId, uint8_t tag, std::vector<uint8_t> data)
{
    const net::SNetMsg59Item item { tag, net::SNetMsg59::kBytes, std::move(data) };
    Bytes m = net::SNetMsg59::Build(id, static_cast<uint32_t>(pageId), { &item, 1 });
    net::SNetMsg59::ToNet(m.data(), m.size());
    return m;
}

// One layout of N 32-bit values serves several record types, and the type byte tells them apart.
// Callers spell N out because it can't be deduced from a braced list.
template <size_t N> Bytes Longs(uint8_t type, std::array<uint32_t, N> values)
{
    net::SNetMsgLongs<N> record;
    record.type = type;
    record.values = values;
    return record.Build();
}

// Each case gets three fresh pages: one where the record names the private objects, one where it
// names the shared objects without the right, and one where it names them with the right.
TEST(InboundGuard, NoRecordChangesThePrivateLayerNorAnythingOnceNobodyElseMayAnnotate)
{
    using SObjects = SHostPage::SObjects;
    using Message = std::function<Bytes(const SObjects& on, int pageId)>;
    // The message is a function and not ready bytes, because object and page ids exist only once a
    // page is built, and because the same record is aimed at the private objects first and at the
    // shared ones later.
    const struct {
        const char* what;
        Message message;
    } cases[] = {
        { "59: another's words in the box",
            [](const SObjects& on, int page) {
                const std::string words = "not yours";
                return Props(on.box->GetObjectId(), page, net::SNetObjectProps::kTagText,
                    std::vector<uint8_t>(words.begin(), words.end()));
            } },
        { "59: the picture locked",
            [](const SObjects& on, int page) {
                return Props(on.picture->GetObjectId(), page, net::SNetObjectProps::kTagLocked, { 1 });
            } },
        { "62: the picture moved",
            [](const SObjects& on, int page) {
                net::SNetMsg62 m;
                m.part.objectId = on.picture->GetObjectId();
                m.part.pageId = static_cast<uint32_t>(page);
                // The ranges 500 to 600 and 500 to 560 match neither the place nor the size of a
                // 40 by 20 picture, so a move that gets through shows in the dump.
                m.part.rect = { 500, 600, 500, 560 };
                return m.Build();
            } },
        { "63: the picture put lowest",
            [](const SObjects& on, int page) {
                net::SNetMsg63 m;
                m.pageId = static_cast<uint32_t>(page);
                // All bits set stands for no object below, which sends the picture to the bottom.
                // The box was added first, so the order box, picture becomes picture, box.
                m.lowerObjectId = 0xFFFFFFFF;
                m.count = 1;
                m.objectId = on.picture->GetObjectId();
                return m.Build();
            } },
        { "63: the box put above the picture",
            [](const SObjects& on, int page) {
                net::SNetMsg63 m;
                m.pageId = static_cast<uint32_t>(page);
                m.lowerObjectId = on.picture->GetObjectId();
                m.count = 1;
                m.objectId = on.box->GetObjectId();
                return m.Build();
            } },
        { "148: the box's time",
            [](const SObjects& on, int page) {
                return Longs<3>(msg::kObjectTime, { on.box->GetObjectId(), uint32_t(page), 777 });
            } },
        { "149: a web link put on the note",
            [](const SObjects& on, int page) {
                net::SNetMsg149 m;
                m.objectId = on.box->GetObjectId();
                m.pageId = static_cast<uint32_t>(page);
                m.link = u"https://example.com/elsewhere";
                return m.Build();
            } },
        { "149: the group's link",
            [](const SObjects& on, int page) {
                net::SNetMsg149 m;
                // A group's id travels in the field that otherwise holds an object's id.
                m.objectId = static_cast<uint32_t>(on.group);
                m.pageId = static_cast<uint32_t>(page);
                m.link = u"https://example.com/elsewhere";
                return m.Build();
            } },
        { "152: the group under the other one",
            [](const SObjects& on, int page) {
                return Longs<4>(
                    msg::kPageValuePair, { 0, uint32_t(page), uint32_t(on.group), uint32_t(on.otherGroup) });
            } },
        { "153: the box taken into the group",
            [](const SObjects& on, int page) {
                net::SNetMsg153 m;
                m.pageId = static_cast<uint32_t>(page);
                m.groupId = static_cast<uint32_t>(on.group);
                // The shape is already in the group and the box isn't, so at least the box's group
                // number changes if the record is applied.
                m.items = { on.box->GetObjectId(), on.shape->GetObjectId() };
                return m.Build();
            } },
        { "56: the box deleted",
            [](const SObjects& on, int page) {
                net::SNetMsgObjectsDeleted m;
                m.pageId = static_cast<uint32_t>(page);
                m.objectIds = { on.box->GetObjectId() };
                return m.Build();
            } },
        { "57: the box rewritten",
            [](const SObjects& on, int page) {
                net::SNetMsg46 m;
                // The record of a new text box under another type: the layout is the same, but the
                // id names a box that is already on the page.
                m.type = msg::kText2;
                m.values = { on.box->GetObjectId(), uint32_t(page), 10, 10, 10, 10, 300, 90 };
                m.text = u"not yours";
                return m.Build();
            } },
        { "17: the shape made larger",
            [](const SObjects& on, int page) {
                net::SNetMsg16 m;
                m.type = msg::kShapeChanged;
                m.objectId = on.shape->GetObjectId();
                m.pageId = static_cast<uint32_t>(page);
                m.shapeKind = SShapeStyle::kRectangle;
                m.endPoints = { 0, 0, 700, 700 };
                return m.Build();
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SHostPage notes;
        const std::string before = notes.Picture();
        // The guest still has the right to annotate here, so the private layer is the one reason
        // left to refuse the record.
        notes.Receive(c.message(notes.notes, notes.PageId()));
        EXPECT_EQ(notes.Picture(), before) << "the private notes changed";

        SHostPage locked;
        // The right is taken away before the record is queued, because a record is judged by the
        // right its sender had when it arrived.
        locked.doc.Meeting().SendUserAnnotationRight(kGuest, false);
        locked.Receive(c.message(locked.shared, locked.PageId()));
        // The expected text comes from the other page built above, which works because both were
        // set up in the same steps.
        EXPECT_EQ(locked.Picture(), before) << "changed while nobody else may annotate";

        // The same record changes the shared objects while the guest may annotate, so each
        // refusal above is the guard's.
        SHostPage allowed;
        allowed.Receive(c.message(allowed.shared, allowed.PageId()));
        EXPECT_NE(allowed.Picture(), before) << "the record changes nothing even when allowed";
    }
}

// All cases run on one page, and the dump is taken again before each, so a case is measured
// against the state the previous one left.
TEST(InboundGuard, NothingArrivesOnThePrivateLayerAndNoRecordTouchesTheLayerItself)
{
    constexpr uint32_t kPrivate = CLayerList::kPrivateLayer;
    SHostPage host;
    const int page = host.PageId();
    // User 5 in the upper half and 40 in the lower gives 0x00050028, an id from the guest's own
    // range that nothing on the page has yet.
    const uint32_t guestObject = (uint32_t { kGuest } << 16) | 40;
    net::SNetMsg16 shape;
    shape.objectId = guestObject;
    shape.pageId = static_cast<uint32_t>(page);
    shape.layerId = kPrivate;
    shape.shapeKind = SShapeStyle::kRectangle;
    shape.endPoints = { 10, 10, 90, 90 };
    net::SNetMsg46 text;
    text.values = { guestObject, uint32_t(page), 10, 10, 10, 10, 300, 90 };
    text.text = u"into your notes";
    text.layerId = kPrivate;
    net::SNetMsgPair6Ex stroke;
    stroke.type = msg::kStrokeStart;
    stroke.values = { guestObject, uint32_t(page), 10, 10, 0xFF, 3 };
    stroke.lastValue = kPrivate;
    net::SNetMsg60 chunk;
    chunk.part.objectId = guestObject;
    chunk.part.pageId = static_cast<uint32_t>(page);
    chunk.part.rect = { 10, 50, 10, 30 };
    const Bytes png = model_test::Encode(model_test::Halves(), "PNG");
    chunk.totalSize = static_cast<uint32_t>(png.size());
    chunk.chunkCount = 1;
    // The whole picture goes in one chunk, so its length equals the total size and has to fit into
    // 16 bits.
    chunk.chunkLength = static_cast<uint16_t>(png.size());
    Bytes picture = chunk.Build();
    picture.insert(picture.end(), png.begin(), png.end());
    // Appends the layer id behind the picture's bytes, highest byte first: 0x01020304 would be
    // added as 01, 02, 03, 04.
    for (int shift = 24; shift >= 0; shift -= 8)
        picture.push_back(static_cast<uint8_t>(kPrivate >> shift));
    net::SNetMsgLayerName hidden;
    hidden.pageId = static_cast<uint32_t>(page);
    hidden.layerId = kPrivate;
    hidden.flags = net::SNetMsgLayerName::kVisibility;
    hidden.visible = 0;

    const struct {
        const char* what;
        Bytes message;
    } cases[] = {
        { "16: a shape", shape.Build() },
        { "46: a text box", text.Build() },
        { "47: a stroke", stroke.Build() },
        { "60: a picture", picture },
        { "137: the layer deleted", Longs<3>(msg::kLayerDeleted, { 0, uint32_t(page), kPrivate }) },
        { "138: the layer hidden", hidden.Build() },
        { "139: the layer moved", Longs<4>(msg::kLayerMoved, { 0, uint32_t(page), kPrivate, 0 }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = host.Picture();
        host.Receive(c.message);
        EXPECT_EQ(host.Picture(), before);
        EXPECT_EQ(host.Page()->FindObjectById(guestObject), nullptr);
    }
    // The same shape on a shared layer arrives.
    shape.layerId = CLayerList::kDefaultLayer;
    // Same id and same content with only the layer changed. Its arrival shows that the layer was
    // what kept it out before.
    host.Receive(shape.Build());
    EXPECT_NE(host.Page()->FindObjectById(guestObject), nullptr);
}

} // namespace inbound_guard_test
