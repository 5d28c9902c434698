#pragma once
// The meeting messages that carry a picture object (60 bitmap, 61 metafile) or a page background
// (64 bitmap, 65 metafile, then its settings as 67) in chunks, as the receiving page reassembles
// them.

#include <cstddef>
#include <cstdint>
#include <vector>

class CWBBgrBitmap;
class CWBBitmapBase;

struct SPictureChunkWriter {
    using Message = std::vector<uint8_t>;
    // Bytes of one chunk's data for a block size in KiB.
    static size_t Payload(unsigned blockSizeKiB);
    // The chunks of a picture object on a page: the metafile part when it has one, then the
    // bitmap part (rasterised from the metafile when it has no bitmap). Empty when the picture
    // holds nothing that can be sent.
    static std::vector<Message> ForPicture(CWBBitmapBase& picture, int pageId, bool movie, unsigned blockSizeKiB);
    static std::vector<Message> ForBackground(CWBBgrBitmap& background, int pageId, unsigned blockSizeKiB);
    // The background settings message.
    static Message BackgroundSettings(const CWBBgrBitmap& background, int pageId);
};
