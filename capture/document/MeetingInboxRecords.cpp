/*
 * Turns received records into changes to a page, its objects or its layers. Each function parses
 * the message first; those given a page go on only if the record names that page, and then pass
 * converted values to the model. The two dispatchers find the function for a type byte in the
 * inbox's table, so callers need not know the types. Pictures take longer: their chunks gather in
 * the page's own transfers, and only the chunk that completes one creates an object or a
 * background. Nothing is remembered here between calls.
 */
#include "capture/document/MeetingInboxRecords.h"

#include "capture/document/MeetingInbox.h"
#include "capture/document/ReceivedPictures.h"

#include "capture/model/BackgroundProps.h"
#include "capture/model/LayerController.h"
#include "capture/model/Page.h"
#include "capture/model/WBShape.h"
#include "capture/model/WBText.h"
#include "common/meetingrecords/NetMsgShapes.h"
#include "common/meetingrecords/NetMsgTypes.h"

#include <algorithm>

namespace net = kavro::meetings;
namespace msg = kavro::meetings::msg;

namespace {

// Rectangles travel as left, right, top, bottom in signed 16 bits.
RECT ReceivedRect(const std::array<uint16_t, 4>& v)
{
    // The middle two values change places, because RECT wants left, top, right, bottom: 10, 110,
    // 20, 70 becomes left 10, top 20, right 110, bottom 70. The cast turns 0xFFF6 into -10.
    return RECT { static_cast<int16_t>(v[0]), static_cast<int16_t>(v[2]), static_cast<int16_t>(v[1]),
        static_cast<int16_t>(v[3]) };
}

// The caller has already chosen the page, so this comparison keeps a record from changing a page
// other than the one it names.
bool OnPage(const CPage& page, uint32_t pageId) { return static_cast<int32_t>(pageId) == page.GetPageId(); }

} // namespace

// Converts the tagged properties to the model's units. A property the message lacks stays unset in
// the result, so it can be told apart from one sent as zero.
SWBReceivedProps SReceivedRecords::Props(const net::SNetObjectProps& record)
{
    SWBReceivedProps props;
    props.mirrored = record.mirrored;
    props.locked = record.locked;
    // Offsets travel in tenths: 125 means 12.5.
    if (record.offset)
        props.offset = std::array<float, 2> { static_cast<float>((*record.offset)[0] / 10.0),
            static_cast<float>((*record.offset)[1] / 10.0) };
    if (record.scales) {
        const auto thousandths = [](int32_t v) { return static_cast<float>(v / 1000.0); };
        const auto& s = *record.scales;
        // Scales travel in thousandths, so 1500 is 1.5. When only the first was sent, the other
        // two become -1 to mark them as not given.
        props.scales = s.yAndWidth
            ? std::array<float, 3> { thousandths(s.x), thousandths((*s.yAndWidth)[0]), thousandths((*s.yAndWidth)[1]) }
            : std::array<float, 3> { thousandths(s.x), -1, -1 };
    }
    props.angle = record.angle;
    props.fill = record.fill;
    props.border = record.border;
    if (record.text)
        props.text = CString::FromAnsi(*record.text);
    if (record.crop) {
        // Each value travels rounded to ten-thousandths: a crop that reaches the picture's edge
        // may come a ten-thousandth beyond it, which is the edge.
        const auto& v = *record.crop;
        SWBRectF crop { v[0] / 10000.0f, v[1] / 10000.0f, v[2] / 10000.0f, v[3] / 10000.0f };
        // With x 2500 and width 7501 the right edge would be 1.0001, so the width is cut to 0.75.
        // A crop whose corner lies outside the picture is passed on unchanged.
        if (crop.x >= 0 && crop.x < 1 && crop.y >= 0 && crop.y < 1) {
            crop.width = std::min(crop.width, 1.0f - crop.x);
            crop.height = std::min(crop.height, 1.0f - crop.y);
        }
        props.crop = crop;
    }
    props.transparency = record.transparency;
    props.colours = record.colours;
    props.opacity = record.opacity;
    props.badColoursTransparent = record.badColoursTransparent;
    props.badColoursIfTransparent = record.badColoursBeforeTransparency;
    return props;
}

// Gives the text record as the properties of a text object, or nothing if it does not parse. The
// layer id stays optional here; ApplyText chooses the layer when it is absent.
std::optional<SReceivedText> SReceivedRecords::Text(std::span<const uint8_t> message)
{
    const auto parsed = net::SNetTextReceived::Parse(message);
    if (!parsed)
        return std::nullopt;
    const net::SNetMsg46& record = parsed->record;
    SReceivedText received;
    received.type = record.type;
    received.layerId = parsed->layerId;
    received.objectId = record.values[0];
    received.pageId = record.values[1];
    SWBTextObjectProps& props = received.props;
    props.type = CWBObject::kTypeText;
    props.anchor = CPoint(static_cast<int32_t>(record.values[2]), static_cast<int32_t>(record.values[3]));
    // These are full 32-bit values already in the order left, top, right, bottom, unlike the
    // 16-bit rectangles that ReceivedRect reorders.
    props.rect = CRect(static_cast<int32_t>(record.values[4]), static_cast<int32_t>(record.values[5]),
        static_cast<int32_t>(record.values[6]), static_cast<int32_t>(record.values[7]));
    props.crop = { 0, 0, 1, 1 };
    const net::SNetFont& font = record.font;
    props.font.lfHeight = font.height;
    props.font.lfWidth = font.width;
    props.font.lfEscapement = font.escapement;
    props.font.lfOrientation = font.orientation;
    props.font.lfWeight = font.weight;
    props.font.lfItalic = font.italic;
    props.font.lfUnderline = font.underline;
    props.font.lfStrikeOut = font.strikeOut;
    props.font.lfCharSet = font.charSet;
    props.font.lfOutPrecision = font.outPrecision;
    props.font.lfClipPrecision = font.clipPrecision;
    props.font.lfQuality = font.quality;
    props.font.lfPitchAndFamily = font.pitchAndFamily;
    CWBText::SetFontFaceName(props.font, font.faceName);
    // The record's flags field is what carries the text colour in this message.
    props.textColour = record.flags;
    // Fill and border are not taken from the message. When an existing box changes, ApplyText
    // copies neither, so the box keeps its own.
    props.fillColour = CWBText::kNoColour;
    props.borderColour = CWBText::kNoColour;
    props.text = CString(record.text);
    return received;
}

// Collects the style fields and leaves the geometry to CWBShape::ReceivedProps. The same result
// serves a new shape and a changed one.
SWBShapeObjectProps SReceivedRecords::Shape(const net::SNetMsg16& record)
{
    SShapeStyle style;
    style.kind = record.shapeKind;
    style.subKind = record.subKind;
    style.translucent = record.flag1;
    style.flag = record.flag2;
    style.lineColour = record.styleValue;
    style.lineWidth = record.styleValue2;
    const auto& e = record.endPoints;
    // The four end-point values are unsigned in the record but mean signed 16-bit coordinates, so
    // 0xFFFF is -1 and not 65535.
    return CWBShape::ReceivedProps(style, static_cast<int32_t>(record.objectValue),
        { static_cast<int16_t>(e[0]), static_cast<int16_t>(e[1]), static_cast<int16_t>(e[2]),
            static_cast<int16_t>(e[3]) });
}

// For callers that already hold the page. It looks up the same table entry as the inbox, and an
// empty message or a type without a page function gives false.
bool SReceivedRecords::ApplyPageChange(CPage& page, std::span<const uint8_t> message)
{
    const auto handler = message.empty() ? nullptr : CMeetingInbox::PageHandlerOf(message[0]);
    return handler && handler(page, message);
}

bool SReceivedRecords::ApplyLayer(CLayerController& layers, std::span<const uint8_t> message)
{
    const auto handler = message.empty() ? nullptr : CMeetingInbox::LayerHandlerOf(message[0]);
    return handler && handler(layers, message);
}

// The parse result must be tested first, since the later parts read through it; the other short
// functions below rely on the same order.
bool SReceivedRecords::ApplyDeletion(CPage& page, std::span<const uint8_t> message)
{
    const auto record = net::SNetMsgObjectsDeleted::Parse(message);
    return record && OnPage(page, record->pageId) && page.ApplyReceivedDeletion(record->objectIds);
}

bool SReceivedRecords::ApplyProps(CPage& page, std::span<const uint8_t> message)
{
    const auto record = net::SNetObjectProps::Parse(message);
    return record && OnPage(page, record->pageId) && page.ApplyReceivedProps(record->objectId, Props(*record));
}

// The rectangle is reordered and made signed by ReceivedRect, and the angle is read as a signed
// 32-bit value.
bool SReceivedRecords::ApplyPlacement(CPage& page, std::span<const uint8_t> message)
{
    const auto record = net::SNetMsg62::Parse(message);
    return record && OnPage(page, record->part.pageId)
        && page.ApplyReceivedPlacement(
            record->part.objectId, ReceivedRect(record->part.rect), static_cast<int32_t>(record->part.angle));
}

bool SReceivedRecords::ApplyOrder(CPage& page, std::span<const uint8_t> message)
{
    const auto record = net::SNetMsg63::Parse(message);
    return record && OnPage(page, record->pageId) && page.ApplyReceivedOrder(record->objectId, record->lowerObjectId);
}

// The values are object, page and time stamp, in that order. A null answer from the page counts as
// nothing changed.
bool SReceivedRecords::ApplyTimeStamp(CPage& page, std::span<const uint8_t> message)
{
    const auto record = net::SNetMsgTriple::Parse(message);
    return record && OnPage(page, record->values[1])
        && page.SetObjectStateById(record->values[0], static_cast<int32_t>(record->values[2])) != nullptr;
}

// Takes one chunk of a background picture or of a picture object. True means that the chunk was
// accepted, even when the picture is still incomplete or no object could be made from it in the
// end; false means that it was not for this page or not wanted.
bool SReceivedRecords::ApplyPictureChunk(CPage& page, std::span<const uint8_t> message, IReceivedPictures& pictures)
{
    if (message.empty())
        return false;
    using SChunk = CPictureTransfers::SReceivedChunk;
    const bool background = message[0] == msg::kFileChunk64 || message[0] == msg::kFileChunk65;
    if (!background && message[0] != msg::kObjectEdit60 && message[0] != msg::kObjectEdit61)
        return false;
    // Both records are declared out here because the completing chunk's header is read again after
    // the transfer, long after the branch that parsed it.
    std::optional<net::SNetPictureChunkReceived> picture;
    std::optional<net::SNetMsgChunkHeader> backdrop;
    SChunk chunk;
    if (background) {
        backdrop = net::SNetMsgChunkHeader::Parse(message);
        if (!backdrop || !OnPage(page, backdrop->pageId))
            return false;
        const CWBObject* current = page.GetBackground();
        // A background chunk of the other type does not displace a picture the page already has,
        // whereas kFileChunk65 is accepted over one.
        if (backdrop->type != msg::kFileChunk65 && current && current->HasPicture())
            return false;
        chunk = SChunk { backdrop->allBits, backdrop->type == msg::kFileChunk65, backdrop->totalSize,
            backdrop->chunkCount, backdrop->chunkIndex, backdrop->offset, backdrop->chunkLength, backdrop->data };
    } else {
        picture = net::SNetPictureChunkReceived::Parse(message);
        // Once an object with this id exists, further chunks for it are refused, so sending a
        // finished picture again does not create it twice.
        if (!picture || !OnPage(page, picture->header.part.pageId)
            || page.FindObjectById(picture->header.part.objectId))
            return false;
        const net::SNetMsg60& h = picture->header;
        chunk = SChunk { h.part.objectId, h.type == msg::kObjectEdit61, h.totalSize, h.chunkCount, h.chunkIndex,
            h.offset, h.chunkLength, picture->rest };
    }
    CPictureTransfers::STaken taken = page.PictureTransfers().Take(chunk, pictures.GetPendingPictureBytes());
    if (!taken.complete) {
        // A negative percentage means there is no progress to show for this chunk.
        if (taken.percent >= 0)
            pictures.ShowPictureProgress(taken.percent);
        return true;
    }
    // Passed as soon as the picture is complete and before it is built, so that the early returns
    // below cannot leave the last percentage standing.
    pictures.ShowPictureProgress(-1);
    // The bytes belong to the transfer result, which lives until the function returns, so this
    // reference must not be kept beyond it.
    const std::vector<uint8_t>& bytes = *taken.complete;
    if (background) {
        pictures.SetReceivedBackground(page, bytes, chunk.metafile, backdrop->fitFlag != 0);
        return true;
    }
    // Placement, layer and movie flag come from the header of the chunk that completed the
    // picture, whichever one arrived last.
    const net::SNetMsg60& h = picture->header;
    const RECT rect = ReceivedRect(h.part.rect);
    const auto layerId = static_cast<int32_t>(picture->layerId.value_or(0));
    // A rectangle with its edges reversed yields no object, though the chunk still counts as
    // taken. Equal edges pass this test.
    if (rect.right < rect.left || rect.bottom < rect.top)
        return true;
    CWBObject* object = pictures.CreateReceivedPicture(
        bytes, chunk.metafile, h.part.movieFlag == 1, chunk.objectId, page.GetPageId());
    if (!object)
        return true;
    object->SetPlacement(POINT { rect.left, rect.top }, rect, static_cast<int32_t>(h.part.angle));
    // The size it was made in, which a reset returns to: the sender's, not the size it has now.
    const auto [width, height] = h.InitialSize();
    object->SetInitialSize(CSize(width, height));
    object->SetLayerId(layerId);
    // The page receives the object only now, with place, initial size and layer set, so it never
    // holds a half-prepared picture.
    page.AddReceivedPicture(object);
    return true;
}

// Reads either form of the settings message and brings numbers out of range back to usable ones
// instead of refusing the whole message.
bool SReceivedRecords::ApplyBackgroundSettings(CPage& page, std::span<const uint8_t> message)
{
    const auto received = net::SNetBackgroundSettingsReceived::Parse(message);
    if (!received || !OnPage(page, received->pageId))
        return false;
    SWBBackgroundProps settings;
    // In the short form everything except the placement keeps the defaults of SWBBackgroundProps.
    if (!received->settings) {
        // The short form carries only fit or stretch.
        settings.placement = received->fit ? SWBBackgroundProps::kFit : SWBBackgroundProps::kStretch;
    } else {
        const net::SNetMsg67& record = *received->settings;
        // Opacities are percentages, so a received 250 is taken as 100.
        settings.pictureOpacity = std::min<uint8_t>(record.pictureOpacity, 100);
        // Placements 0 to 3 are kept and higher ones become fit. Both branches are made int32_t so
        // that the conditional has a single type.
        settings.placement = record.placement > 3 ? int32_t { SWBBackgroundProps::kFit } : int32_t { record.placement };
        settings.fillOn = record.fillOn != 0;
        settings.gridOn = record.gridOn != 0;
        settings.fillKind = record.fillKind > 1 ? 0 : record.fillKind;
        settings.fillColour = record.colours[0];
        settings.gradientTopColour = record.colours[1];
        settings.gradientBottomColour = record.colours[2];
        settings.gridStyle = record.gridStyle > 3 ? 0 : record.gridStyle;
        settings.gridColour = record.gridColour;
        // The width is held between 5 and 200: 3 becomes 5 and 500 becomes 200.
        settings.gridLineWidth = std::clamp<int>(record.gridLineWidth, 5, 200);
        settings.gridOpacity = std::min<uint8_t>(record.gridOpacity, 100);
    }
    // The message carries settings only, so no picture goes along with them.
    page.SetBackgroundPicture(nullptr, settings, false);
    return true;
}

bool SReceivedRecords::ApplyLink(CPage& page, std::span<const uint8_t> message)
{
    const auto record = net::SNetMsg149::Parse(message);
    return record && OnPage(page, record->pageId) && page.ApplyReceivedLink(record->objectId, CString(record->link));
}

// Here values[1] is the page, and the last two values are passed on as signed ids; values[0] is
// not used.
bool SReceivedRecords::ApplyGroupParent(CPage& page, std::span<const uint8_t> message)
{
    const auto record = net::SNetMsgPair4::Parse(message);
    return record && OnPage(page, record->values[1])
        && page.ApplyGroupParent(
            static_cast<int32_t>(record->values[2]), static_cast<int32_t>(record->values[3]), false);
}

bool SReceivedRecords::ApplyGroupMembers(CPage& page, std::span<const uint8_t> message)
{
    const auto record = net::SNetMsg153::Parse(message);
    return record && OnPage(page, record->pageId)
        && page.ApplyGroupMembers(static_cast<int32_t>(record->groupId), record->items);
}

// Adds the layer first and sets its state second, because the state is addressed to a layer that
// must already exist. If the controller refuses the layer, no state is sent.
bool SReceivedRecords::ApplyLayerAdded(CLayerController& layers, std::span<const uint8_t> message)
{
    const auto record = net::SNetMsgLayerInfo::Parse(message);
    if (!record)
        return false;
    SLayerInfo layer;
    layer.id = static_cast<int32_t>(record->layerId);
    layer.name = CString(record->name);
    layer.owner = record->owner;
    layer.extraValue = record->extraValue;
    const auto pageId = static_cast<int32_t>(record->pageId);
    if (!layers.ApplyReceivedLayerAdded(pageId, layer))
        return false;
    // A layer that arrives hidden or locked (a copied page's) is told no other way: its state
    // is taken as a state message would give it.
    if (record->visible == 0 || record->locked != 0) {
        CLayerController::SReceivedLayerState state;
        state.locked = record->locked != 0;
        state.visible = record->visible != 0;
        layers.ApplyReceivedLayerState(pageId, layer.id, state);
    }
    return true;
}

// Hands on only what the flags mark as sent. A message with just the name flag therefore renames
// the layer without unlocking or hiding it, even if its lock and visibility bytes are zero.
bool SReceivedRecords::ApplyLayerState(CLayerController& layers, std::span<const uint8_t> message)
{
    // The name follows the fixed fields (offset 17); the record reads it there.
    const auto record = net::SNetMsgLayerName::Parse(message);
    if (!record)
        return false;
    using Flags = net::SNetMsgLayerName;
    CLayerController::SReceivedLayerState state;
    if (record->flags & Flags::kLockState)
        state.locked = record->locked != 0;
    if (record->flags & Flags::kVisibility)
        state.visible = record->visible != 0;
    if (record->flags & Flags::kName)
        state.name = CString(record->name);
    state.makeActive = (record->flags & Flags::kMakeActive) != 0;
    return layers.ApplyReceivedLayerState(
        static_cast<int32_t>(record->pageId), static_cast<int32_t>(record->layerId), state);
}

// Layer functions are given no page to compare with, so the page id from values[1] goes to the
// controller along with the layer id.
bool SReceivedRecords::ApplyLayerDeleted(CLayerController& layers, std::span<const uint8_t> message)
{
    const auto record = net::SNetMsgTriple::Parse(message);
    return record
        && layers.ApplyReceivedLayerDeleted(
            static_cast<int32_t>(record->values[1]), static_cast<int32_t>(record->values[2]));
}

// The values after the first are the page, the layer and where it moves to, all read as signed;
// the controller's answer is returned as it is.
bool SReceivedRecords::ApplyLayerMoved(CLayerController& layers, std::span<const uint8_t> message)
{
    const auto record = net::SNetMsgPair4::Parse(message);
    return record
        && layers.ApplyReceivedLayerMoved(static_cast<int32_t>(record->values[1]),
            static_cast<int32_t>(record->values[2]), static_cast<int32_t>(record->values[3]));
}
