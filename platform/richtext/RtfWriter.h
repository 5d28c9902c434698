#pragma once
// Writes rich text as RTF of the dialect rich-edit controls write and read:
// a font table, a colour table, one \pard group of paragraph properties per
// paragraph, character formats as changes from the previous run, and text in
// the ANSI code page with \'hh bytes and \uN escapes for the rest.

#include "platform/richtext/RichTextContent.h"

#include <string>
#include <string_view>

class CRtfWriter {
public:
    static std::string Write(const CRichTextContent& content);
    // Plain text in one format: '\r', '\n' or CR LF end paragraphs; '\', '{'
    // and '}' are escaped and characters outside the code page become \uN.
    static std::string PlainTextToRtf(std::u16string_view text, const SRichCharFormat& format);
};
