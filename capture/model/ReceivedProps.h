#pragma once
// SWBReceivedProps: what another participant changed on one of the page's objects, in the model's
// own units. A field left empty keeps the object's value; each object takes the fields of its kind.

#include "capture/model/WBRectF.h"
#include "platform/base/String.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

struct SWBReceivedProps {
    std::optional<bool> mirrored;
    std::optional<bool> locked;
    // Strokes.
    std::optional<std::array<float, 2>> offset;
    std::optional<std::array<float, 3>> scales; // x, y, width; y and width -1: they follow x
    std::optional<int32_t> angle;
    // Text boxes.
    std::optional<uint32_t> fill;
    std::optional<uint32_t> border;
    std::optional<CString> text;
    // Pictures.
    std::optional<SWBRectF> crop;
    std::optional<bool> transparency;
    std::optional<std::vector<uint32_t>> colours;
    std::optional<uint8_t> opacity;
    // A colour list of a length no sender makes refuses the picture's part of the change while
    // transparency is on: always, or when the picture's own setting (no earlier item changed it)
    // has it on.
    bool badColoursTransparent = false;
    bool badColoursIfTransparent = false;
};
