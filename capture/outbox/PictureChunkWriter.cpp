/*
 * Cuts the image of a picture object or a page background into numbered messages that each fit a
 * given block size. Parts chooses which bytes stand for the image, Payload works out how much data
 * one message may hold, and Split cuts the bytes and asks a callback for each header. ForPicture
 * and ForBackground differ in the header they fill and both try the metafile bytes before the
 * bitmap. An empty result means there was nothing that could be sent. Background settings are a
 * separate message, which the caller has to ask for.
 */
#include "capture/outbox/PictureChunkWriter.h"

#include "capture/model/WBBgrBitmap.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsgTypes.h"

#include <algorithm>

namespace net = kavro::meetings;

namespace {

// Bytes held back from each block, so that a chunk's data stays smaller than the block it travels
// in.
constexpr size_t kChunkOverhead = 120;

// Written by hand, highest byte first, because it is added after the header has been built: layer
// 3 becomes 00 00 00 03.
void AppendLayer(std::vector<uint8_t>& message, int32_t layer)
{
    const auto v = static_cast<uint32_t>(layer);
    message.insert(message.end(), { uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v) });
}

// Splits data into chunks; header(index, count, offset, length) gives each chunk's header.
template <class Header>
std::vector<std::vector<uint8_t>> Split(const std::vector<uint8_t>& data, size_t payload, int32_t layer, Header header)
{
    std::vector<std::vector<uint8_t>> messages;
    if (data.empty() || payload == 0)
        return messages;
    // Rounds up, so a short rest gets a chunk of its own: 2000 bytes at a payload of 904 make 3
    // chunks of 904, 904 and 192 bytes.
    const size_t count = (data.size() + payload - 1) / payload;
    // Count and index travel in 16 bits. Data that needs more chunks is not sent at all, since a
    // cut-off count would mislead the receiver.
    if (count > 0xFFFF)
        return messages;
    for (size_t index = 0; index < count; ++index) {
        const size_t offset = index * payload;
        const size_t length = std::min(payload, data.size() - offset);
        std::vector<uint8_t> message = header(index, count, offset, length);
        message.insert(message.end(), data.begin() + static_cast<ptrdiff_t>(offset),
            data.begin() + static_cast<ptrdiff_t>(offset + length));
        // Only the last chunk carries the layer, behind its data. Neither chunkLength nor
        // totalSize counts these four bytes.
        if (index + 1 == count)
            AppendLayer(message, layer);
        messages.push_back(std::move(message));
    }
    return messages;
}

// The picture's part: the metafile block, or else a bitmap file image.
void Parts(CWBImageData& picture, std::vector<uint8_t>& metafile, std::vector<uint8_t>& bitmap)
{
    // A record whose bytes did not decode here goes as it was read, one block of it: a peer
    // keeps it as a save here does, and may make it out. The block that did decode, when one
    // did, so that the peer sees what is seen here.
    if (const CWBImageData::SUnreadBlocks* unread = picture.GetUnreadBlocks()) {
        // The block that decoded wins, the metafile before the bitmap. When neither decoded, the
        // metafile bytes go if there are any, else the bitmap bytes.
        const bool metafileRead = picture.HasMetafile() && !unread->metafile.empty();
        const bool bitmapRead = picture.HasDisplayBitmap() && !unread->bitmap.empty();
        if (metafileRead || (!bitmapRead && !unread->metafile.empty()))
            metafile = unread->metafile;
        else
            bitmap = unread->bitmap;
        return;
    }
    // When the metafile's bits cannot be had, control falls through to the display bitmap, and
    // without one to a bitmap drawn from the metafile below.
    if (picture.HasMetafile() && picture.GetMetafileBits(metafile, -1))
        return;
    if (picture.HasDisplayBitmap()) {
        picture.SaveBitmap(bitmap);
        return;
    }
    if (!picture.HasMetafile())
        return;
    // The drawing is done in a local object, so the page's picture is not the one that gets
    // rasterised.
    CWBImageData raster;
    raster.AttachMetafile(picture.GetMetafile(), true);
    raster.RasterizeMetafile(false);
    raster.SaveBitmap(bitmap);
}

} // namespace

size_t SPictureChunkWriter::Payload(unsigned blockSizeKiB)
{
    // A block size of 0 counts as 1 KiB, which gives 1024 - 120 = 904 bytes. 64 KiB gives 65416;
    // from 65 KiB on the 16-bit limit of 65535 holds.
    const size_t block = size_t(std::max(1u, blockSizeKiB)) * 1024;
    // Chunk lengths travel in 16 bits.
    return std::min<size_t>(block > kChunkOverhead ? block - kChunkOverhead : 1, 0xFFFF);
}

std::vector<SPictureChunkWriter::Message> SPictureChunkWriter::ForPicture(
    CWBBitmapBase& picture, int pageId, bool movie, unsigned blockSizeKiB)
{
    std::vector<uint8_t> metafile, bitmap;
    Parts(picture.GetPicture(), metafile, bitmap);
    const CRect rect = picture.GetRect();
    const auto part = [&](uint8_t type, const std::vector<uint8_t>& data) {
        return Split(data, Payload(blockSizeKiB), picture.GetLayerId(),
            [&](size_t index, size_t count, size_t offset, size_t length) {
                // Each chunk repeats the object's id, page, rectangle, angle and initial size;
                // only index, offset and length change from one to the next.
                net::SNetMsg60 header;
                header.type = type;
                header.part.objectId = picture.GetObjectId();
                header.part.pageId = static_cast<uint32_t>(pageId);
                header.part.movieFlag = movie ? 1 : 0;
                header.part.rect = { static_cast<uint16_t>(rect.left), static_cast<uint16_t>(rect.right),
                    static_cast<uint16_t>(rect.top), static_cast<uint16_t>(rect.bottom) };
                header.part.angle = static_cast<uint32_t>(picture.GetAngle());
                const CSize initial = picture.GetInitialSize();
                header.SetInitialSize(static_cast<uint16_t>(initial.cx), static_cast<uint16_t>(initial.cy));
                header.totalSize = static_cast<uint32_t>(data.size());
                header.chunkCount = static_cast<uint16_t>(count);
                header.chunkIndex = static_cast<uint16_t>(index);
                header.offset = static_cast<uint32_t>(offset);
                header.chunkLength = static_cast<uint16_t>(length);
                return header.Build();
            });
    };
    // Split returns nothing for empty data, so an empty list here is what leads on to the bitmap.
    std::vector<Message> messages = part(net::msg::kObjectEdit61, metafile);
    // A metafile travels as itself; only pictures without one go as a bitmap file image.
    if (messages.empty())
        messages = part(net::msg::kObjectEdit60, bitmap);
    return messages;
}

std::vector<SPictureChunkWriter::Message> SPictureChunkWriter::ForBackground(
    CWBBgrBitmap& background, int pageId, unsigned blockSizeKiB)
{
    std::vector<uint8_t> metafile, bitmap;
    Parts(background.GetPicture(), metafile, bitmap);
    // Every placement except stretching sets the flag, which goes out as 0xFF, not 1.
    const bool fit = background.GetBackgroundProps().placement != SWBBackgroundProps::kStretch;
    const auto part = [&](uint8_t type, const std::vector<uint8_t>& data) {
        // A background has no layer of its own to tell, so its last chunk ends with layer 0.
        return Split(data, Payload(blockSizeKiB), 0, [&](size_t index, size_t count, size_t offset, size_t length) {
            net::SNetMsgChunkHeader header;
            header.type = type;
            header.pageId = static_cast<uint32_t>(pageId);
            header.fitFlag = fit ? 0xFF : 0;
            header.totalSize = static_cast<uint32_t>(data.size());
            header.chunkCount = static_cast<uint16_t>(count);
            header.chunkIndex = static_cast<uint16_t>(index);
            header.offset = static_cast<uint32_t>(offset);
            header.chunkLength = static_cast<uint16_t>(length);
            return header.Build();
        });
    };
    std::vector<Message> messages = part(net::msg::kFileChunk65, metafile);
    if (messages.empty())
        messages = part(net::msg::kFileChunk64, bitmap);
    return messages;
}

SPictureChunkWriter::Message SPictureChunkWriter::BackgroundSettings(const CWBBgrBitmap& background, int pageId)
{
    // Colours and grid values are filled in even when fillOn or gridOn is 0, so the message always
    // tells the whole set.
    const SWBBackgroundProps& b = background.GetBackgroundProps();
    net::SNetMsg67 message;
    message.pageId = static_cast<uint32_t>(pageId);
    message.pictureOpacity = b.pictureOpacity;
    message.placement = static_cast<uint8_t>(b.placement);
    message.fillOn = b.fillOn ? 1 : 0;
    message.gridOn = b.gridOn ? 1 : 0;
    message.fillKind = static_cast<uint8_t>(b.fillKind);
    message.colours = { b.fillColour, b.gradientTopColour, b.gradientBottomColour };
    message.gridStyle = static_cast<uint8_t>(b.gridStyle);
    message.gridColour = b.gridColour;
    message.gridLineWidth = static_cast<uint16_t>(b.gridLineWidth);
    message.gridOpacity = b.gridOpacity;
    return message.Build();
}
