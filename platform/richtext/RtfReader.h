#pragma once
// Reads RTF as rich-edit controls write it: font and colour tables, character
// formats (face, size, bold, italic, underline, strike-out, colour, offset),
// paragraphs with alignment, indents, tab stops and bullets, Unicode escapes
// and code-page bytes. Everything else (pictures, objects, style sheets,
// document information) is skipped.
//
// RTF comes from files, peers and the clipboard, so nothing in it is trusted:
// the input size, the group nesting, the table counts and the text length are
// bounded, and input past a bound is refused instead of read in part.

#include "platform/richtext/RichTextContent.h"

#include <cstddef>
#include <optional>
#include <string_view>

struct SRtfReadLimits {
    size_t maxBytes = 8u << 20;
    int maxDepth = 64;
    size_t maxFonts = 1024;
    size_t maxColours = 1024;
    size_t maxTextUnits = 1u << 20;
    size_t maxTabStops = MAX_TAB_STOPS;
};

class CRtfReader {
public:
    // True when the bytes open an RTF group ("{\rtf", after blanks).
    static bool LooksLikeRtf(std::string_view bytes);
    // Nothing when the input is not RTF or passes a bound. A group left open at
    // the end is closed, as rich-edit controls do.
    static std::optional<CRichTextContent> Read(std::string_view rtf, const SRtfReadLimits& limits = {});
};
