#pragma once
// The capture program's string table: the texts of its messages and names,
// by resource id (Resource.h).

#include <span>

namespace tavrin_res {

struct SStringResource {
    unsigned id;
    const char16_t* text;
};

std::span<const SStringResource> TavrinStringTable();

// The prompt of a command, as menus and bars show it: the status bar's text, then after a line
// break the tool tip ("Go to first page\nFirst Page"); null when the command has none.
const char16_t* CommandPrompt(unsigned id);

} // namespace tavrin_res
