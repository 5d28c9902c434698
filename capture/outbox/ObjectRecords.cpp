/*
 * Turns the present state of one page object into byte messages, without sending them or changing
 * the object. State is the way in for a whole object: it refuses groups, writes the flags, then
 * picks a branch by dynamic_cast and appends that kind's messages to the caller's list. Shape and
 * Text also serve callers that want a single record under a chosen type or id. Values for message
 * 59 are gathered as items in host order and pass through Tagged, which converts the finished
 * record. Messages already appended stay in the list when a later step returns false.
 */
#include "capture/outbox/ObjectRecords.h"

#include "capture/model/WBBitmapBase.h"
#include "capture/model/WBGroupObject.h"
#include "capture/model/WBImageObject.h"
#include "capture/model/WBShape.h"
#include "capture/model/WBStroke.h"
#include "capture/model/WBText.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsg59.h"
#include "platform/base/RoundToInt.h"

#include <cstring>
#include <span>

namespace net = kavro::meetings;
namespace msg = kavro::meetings::msg;

namespace {

using Message = SObjectRecords::Message;

// Appends a value in host order; the record's conversion turns it to network order.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    // Each call adds four bytes at the end, so the order of the calls is the order of the values
    // inside an item. memcpy is used because that end need not be aligned for a 32-bit write.
    const size_t at = out.size();
    out.resize(at + 4);
    std::memcpy(out.data() + at, &v, 4);
}

// The cast keeps the bit pattern, so negative offsets and angles survive: -1 is stored as
// 0xFFFFFFFF.
void PutInt(std::vector<uint8_t>& out, int32_t v) { PutU32(out, static_cast<uint32_t>(v)); }

// One message 59 of the items, in network order; false when they do not fit one message.
bool Tagged(uint32_t objectId, int pageId, std::span<const net::SNetMsg59Item> items, std::vector<Message>& messages)
{
    Message message = net::SNetMsg59::Build(objectId, static_cast<uint32_t>(pageId), items);
    // Leaving before the push keeps the list as it was, so no empty message is ever queued.
    if (message.empty())
        return false;
    // Converts in place and must run once only, after Build: a second pass would swap the values
    // back on a little-endian machine.
    net::SNetMsg59::ToNet(message.data(), message.size());
    messages.push_back(std::move(message));
    return true;
}

// What every object tells: mirrored and locked; a text box also its angle, which its own
// messages have no place for (receivers that do not know the item pass over it).
bool Flags(const CWBObject& object, int pageId, std::vector<Message>& messages)
{
    std::vector<net::SNetMsg59Item> items = {
        { net::SNetObjectProps::kTagMirrored, net::SNetMsg59::kBytes,
            { static_cast<uint8_t>(object.IsMirrored() ? 1 : 0) } },
        { net::SNetObjectProps::kTagLocked, net::SNetMsg59::kBytes,
            { static_cast<uint8_t>(object.IsLocked() ? 1 : 0) } },
    };
    // The angle is written into the item just pushed, through back(), so nothing may be pushed
    // between these two lines.
    if (object.IsText()) {
        items.push_back({ net::SNetObjectProps::kTagAngle, net::SNetMsg59::kOneU32, {} });
        PutInt(items.back().data, object.GetAngle());
    }
    return Tagged(object.GetObjectId(), pageId, items, messages);
}

// A stroke's transform: offset in tenths, the scales in thousandths, the angle.
bool StrokeTransform(const CWBStroke& stroke, int pageId, std::vector<Message>& messages)
{
    net::SNetMsg59Item items[3] = { { net::SNetObjectProps::kTagOffset, net::SNetMsg59::kTwoU32, {} },
        { net::SNetObjectProps::kTagScales, net::SNetMsg59::kThreeU32, {} },
        { net::SNetObjectProps::kTagAngle, net::SNetMsg59::kOneU32, {} } };
    // One decimal of the offset is kept: 12.34 goes out as 123, and -0.5 as -5. Horizontal comes
    // before vertical.
    PutInt(items[0].data, RoundToInt(stroke.GetOffsetX() * 10.0));
    PutInt(items[0].data, RoundToInt(stroke.GetOffsetY() * 10.0));
    // The three scales share one item in the order x, y, width. 1.5 goes out as 1500; differences
    // finer than a thousandth are lost.
    PutInt(items[1].data, RoundToInt(stroke.GetScaleX() * 1000.0));
    PutInt(items[1].data, RoundToInt(stroke.GetScaleY() * 1000.0));
    PutInt(items[1].data, RoundToInt(stroke.GetWidthScale() * 1000.0));
    PutInt(items[2].data, stroke.GetAngle());
    return Tagged(stroke.GetObjectId(), pageId, items, messages);
}

// A text's state (57), then, for rich text, its colours and text (59); plain text travels
// inside its state and has no tagged message.
bool TextState(const CWBText& text, int pageId, std::vector<Message>& messages)
{
    // Appended before the rich text test, so plain text returns false with its record already in
    // the list. A caller must not read false as "nothing was made".
    messages.push_back(SObjectRecords::Text(text, msg::kText2, static_cast<uint32_t>(pageId)));
    if (!text.IsRichText())
        return false;
    std::vector<uint8_t> fill, border;
    PutU32(fill, text.GetFillColour());
    PutU32(border, text.GetBorderColour());
    // Characters that the ANSI code page lacks do not survive this conversion. The item takes the
    // string's own bytes, without a terminator.
    const std::string narrow = text.GetText().ToAnsi();
    const net::SNetMsg59Item items[] = {
        { net::SNetObjectProps::kTagFill, net::SNetMsg59::kOneU32, fill },
        { net::SNetObjectProps::kTagBorder, net::SNetMsg59::kOneU32, border },
        { net::SNetObjectProps::kTagText, net::SNetMsg59::kBytes, std::vector<uint8_t>(narrow.begin(), narrow.end()) },
    };
    return Tagged(text.GetObjectId(), pageId, items, messages); // false: the text does not fit one message
}

// A picture's settings: crop in ten-thousandths, transparency, its transparent colours (as many
// as the item holds) and opacity.
bool PictureSettings(const CWBBitmapBase& picture, int pageId, std::vector<Message>& messages)
{
    net::SNetMsg59Item crop { net::SNetObjectProps::kTagCrop, net::SNetMsg59::kFourU32, {} };
    const SWBRectF& c = picture.GetCrop();
    // The order is x, y, width, height; a crop edge of 0.25 goes out as 2500.
    for (float v : { c.x, c.y, c.width, c.height })
        PutU32(crop.data, static_cast<uint32_t>(RoundToInt(v * 10000.0f)));
    net::SNetMsg59Item colours { net::SNetObjectProps::kTagColours, net::SNetMsg59::kOneU32b, {} };
    if (picture.IsTransparent()) {
        const std::vector<uint32_t>& transparent = picture.GetTransparentColours();
        // The room is tested before each append, so the item never grows past kMaxColourBytes;
        // colours beyond that are dropped and the rest of the settings still go out.
        for (size_t i = 0; i < transparent.size() && colours.data.size() + 4 <= net::SNetObjectProps::kMaxColourBytes;
             ++i)
            PutU32(colours.data, transparent[i]);
    }
    // An opaque picture, or a transparent one without colours, still sends one value, 0, so the
    // item is never empty. The separate transparency item tells whether the picture is
    // transparent.
    if (colours.data.empty())
        PutU32(colours.data, 0);
    const net::SNetMsg59Item items[] = {
        crop,
        { net::SNetObjectProps::kTagTransparency, net::SNetMsg59::kBytes,
            { static_cast<uint8_t>(picture.IsTransparent() ? 1 : 0) } },
        colours,
        { net::SNetObjectProps::kTagOpacity, net::SNetMsg59::kBytes, { static_cast<uint8_t>(picture.GetOpacity()) } },
    };
    return Tagged(picture.GetObjectId(), pageId, items, messages);
}

// A picture object's geometry (62), then its settings.
bool PictureState(const CWBImageObject& picture, int pageId, std::vector<Message>& messages)
{
    const CRect& rect = picture.GetRect();
    net::SNetMsg62 geometry;
    geometry.part.objectId = picture.GetObjectId();
    geometry.part.pageId = static_cast<uint32_t>(pageId);
    // This record wants left, right, top, bottom, not the order of CRect. Each edge keeps only its
    // low 16 bits, so -5 is written as 65531.
    geometry.part.rect = { static_cast<uint16_t>(rect.left), static_cast<uint16_t>(rect.right),
        static_cast<uint16_t>(rect.top), static_cast<uint16_t>(rect.bottom) };
    geometry.part.angle = static_cast<uint32_t>(picture.GetAngle());
    // The geometry stays in the list even if the settings after it do not fit and false is
    // returned.
    messages.push_back(geometry.Build());
    return PictureSettings(picture, pageId, messages);
}

} // namespace

Message SObjectRecords::Shape(const CWBShape& shape, uint8_t type, uint32_t pageId)
{
    return Shape(shape, type, pageId, shape.GetObjectId());
}

// objectId replaces only the id in the record; layer, angle, style and points still come from the
// shape given.
Message SObjectRecords::Shape(const CWBShape& shape, uint8_t type, uint32_t pageId, uint32_t objectId)
{
    const SShapeStyle& style = shape.GetStyle();
    const CPoint start = shape.GetStartPoint();
    const CPoint end = shape.GetEndPoint();
    net::SNetMsg16 message;
    message.type = type;
    message.objectId = objectId;
    message.pageId = pageId;
    message.layerId = static_cast<uint32_t>(shape.GetLayerId());
    // The angle has no field named for it here: it travels in objectValue.
    message.objectValue = static_cast<uint32_t>(shape.GetAngle());
    message.shapeKind = static_cast<uint8_t>(style.kind);
    message.subKind = static_cast<uint8_t>(style.subKind);
    message.flag1 = style.translucent ? 1 : 0;
    message.flag2 = style.flag ? 1 : 0;
    message.styleValue = style.lineColour;
    message.styleValue2 = static_cast<uint16_t>(style.lineWidth);
    message.endPoints = { static_cast<uint16_t>(start.x), static_cast<uint16_t>(start.y), static_cast<uint16_t>(end.x),
        static_cast<uint16_t>(end.y) };
    return message.Build();
}

Message SObjectRecords::Text(const CWBText& text, uint8_t type, uint32_t pageId)
{
    return Text(text, type, pageId, text.GetObjectId());
}

Message SObjectRecords::Text(const CWBText& text, uint8_t type, uint32_t pageId, uint32_t objectId)
{
    const CPoint anchor = text.GetAnchor();
    const CRect& rect = text.GetRect();
    const LOGFONTW& f = text.GetFont();
    net::SNetMsg46 message;
    // The record writes the text and layer for type 46 only; 57 carries them as well.
    message.type = msg::kText;
    // Here the rectangle goes as left, top, right, bottom in full 32-bit values, unlike the
    // picture record's order and width.
    message.values = { objectId, pageId, static_cast<uint32_t>(anchor.x), static_cast<uint32_t>(anchor.y),
        static_cast<uint32_t>(rect.left), static_cast<uint32_t>(rect.top), static_cast<uint32_t>(rect.right),
        static_cast<uint32_t>(rect.bottom) };
    net::SNetFont& font = message.font;
    font.height = f.lfHeight;
    font.width = f.lfWidth;
    font.escapement = f.lfEscapement;
    font.orientation = f.lfOrientation;
    font.weight = f.lfWeight;
    font.italic = f.lfItalic;
    font.underline = f.lfUnderline;
    font.strikeOut = f.lfStrikeOut;
    font.charSet = f.lfCharSet;
    font.outPrecision = f.lfOutPrecision;
    font.clipPrecision = f.lfClipPrecision;
    font.quality = f.lfQuality;
    font.pitchAndFamily = f.lfPitchAndFamily;
    font.faceName = std::u16string(text.GetFaceName());
    // The record's flags field carries the text colour.
    message.flags = text.GetTextColour();
    if (!text.IsRichText())
        message.text = text.GetText().str();
    message.layerId = static_cast<uint32_t>(text.GetLayerId());
    Message bytes = message.Build();
    // The type is the first byte of the built message. Building as 46 and changing that byte
    // afterwards gives a 57 that keeps its text and layer; setting the type before Build would
    // lose both.
    bytes[0] = type;
    return bytes;
}

bool SObjectRecords::State(const CWBObject& object, int pageId, std::vector<Message>& messages)
{
    // A group stands for its members only while a page draws: it is never sent.
    if (dynamic_cast<const CWBGroupObject*>(&object))
        return false;
    // The flags come first for each kind that is sent, and a failure here ends the work before
    // anything specific to the kind is written.
    if (!Flags(object, pageId, messages))
        return false;
    if (const auto* stroke = dynamic_cast<const CWBStroke*>(&object))
        return StrokeTransform(*stroke, pageId, messages);
    if (const auto* text = dynamic_cast<const CWBText*>(&object))
        return TextState(*text, pageId, messages);
    if (const auto* shape = dynamic_cast<const CWBShape*>(&object)) {
        // An object described here is already on the page, so its shape goes as a changed one, not
        // a new one.
        messages.push_back(Shape(*shape, msg::kShapeChanged, static_cast<uint32_t>(pageId)));
        return true;
    }
    if (const auto* picture = dynamic_cast<const CWBImageObject*>(&object))
        return PictureState(*picture, pageId, messages);
    return true; // a background tells only its flags
}
