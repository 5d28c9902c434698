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

} // namespace tavrin_res
