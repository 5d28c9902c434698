#pragma once
// The size of a Flash movie (SWF) or Flash video (FLV) from its header, so a movie placed on a
// page gets its own proportions without a player. Movies come from anywhere (files, documents,
// meeting peers): every read is bounded by the bytes there are, a compressed movie is inflated
// only as far as the frame rectangle, and the video's tag walk and metadata parsing are capped.

#include "platform/base/String.h"

#include <cstdint>
#include <span>

struct SFlashMovieHeader {
    float originX = 0, originY = 0; // the SWF frame rectangle's origin, in pixels
    float width = 0, height = 0; // in pixels; 0 when the header does not say
};

// True when the bytes start with an SWF signature ("FWS", or "CWS" compressed with zlib); the
// frame rectangle, when readable, fills the header.
bool ReadSwfHeader(std::span<const uint8_t> bytes, SFlashMovieHeader& header);
// True when the bytes start with "FLV"; the width and height of its metadata, when both are
// there and not zero, fill the header.
bool ReadFlvHeader(std::span<const uint8_t> bytes, SFlashMovieHeader& header);

// The same for files; false also when the file cannot be read.
bool ReadSwfHeader(const CString& path, SFlashMovieHeader& header);
bool ReadFlvHeader(const CString& path, SFlashMovieHeader& header);
