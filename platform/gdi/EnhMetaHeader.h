#pragma once
// The header record of an enhanced metafile: what a picture store needs to size and place the
// picture without playing it. Read from untrusted bytes (documents, meeting peers, clipboard).

#include <cstddef>
#include <cstdint>
#include <optional>

struct SEnhMetaHeader {
    int32_t boundsLeft = 0, boundsTop = 0, boundsRight = 0, boundsBottom = 0; // device pixels
    int32_t frameLeft = 0, frameTop = 0, frameRight = 0, frameBottom = 0; // hundredths of a millimetre
    uint32_t totalBytes = 0; // the size the header announces for the whole metafile
    int32_t devicePixelsX = 0, devicePixelsY = 0; // the reference device
    int32_t deviceMillimetresX = 0, deviceMillimetresY = 0;

    int64_t BoundsWidth() const { return int64_t(boundsRight) - boundsLeft; }
    int64_t BoundsHeight() const { return int64_t(boundsBottom) - boundsTop; }
    int64_t FrameWidth() const { return int64_t(frameRight) - frameLeft; }
    int64_t FrameHeight() const { return int64_t(frameBottom) - frameTop; }
};

// The header, or nothing when the bytes do not start with a whole header record of an enhanced
// metafile (record type 1, the " EMF" signature, a record size within the bytes).
std::optional<SEnhMetaHeader> ReadEnhMetaHeader(const uint8_t* bytes, size_t count);

// Whether every record of the metafile lies within the bytes and the header's own offsets point
// inside it, up to an end-of-file record. A metafile converter trusts these offsets and sizes, so
// nothing reaches one before they are checked.
bool EnhMetaRecordsWithin(const uint8_t* bytes, size_t count);
