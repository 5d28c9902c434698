#pragma once
// What KavroMetafilePlayer does with one request, in process: the record check, libemf2svg's
// conversion into SVG and Qt's drawing of the SVG. Only the player and its fuzz target call it.

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Gdiplus {

// Draws the metafile over the whole image; false (the image untouched) when the bits are no
// metafile the converter reads, or its SVG would reach for anything outside itself.
bool ConvertEnhMetafile(const uint8_t* bits, size_t count, QImage& target);

// The answer to a request of MetafilePlayerMessages.h; empty when there is none to give.
std::string AnswerMetafileRequest(std::string_view request);

} // namespace Gdiplus
