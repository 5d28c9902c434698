#pragma once
// The snapshot of a text box: the base snapshot, the text, the font, the three colours and an
// owned deep copy of the main layout (absent when the box had none). Two snapshots are equal
// when their base parts, colours and texts are equal and their fonts agree byte for byte; the
// layout copies are not compared.

#include "capture/model/WBObjectProps.h"
#include "platform/gdi/GdiTypes.h"

#include <cstring>
#include <memory>

class RenderedStr;

struct SWBTextObjectProps : SWBObjectProps {
    bool IsEqual(const SWBObjectProps& other) const override
    {
        const auto* text = dynamic_cast<const SWBTextObjectProps*>(&other);
        return text && SWBObjectProps::IsEqual(other) && textColour == text->textColour
            && fillColour == text->fillColour && borderColour == text->borderColour && this->text == text->text
            && std::memcmp(&font, &text->font, sizeof font) == 0;
    }

    CString text;
    LOGFONTW font;
    uint32_t textColour = 0;
    uint32_t fillColour = 0;
    uint32_t borderColour = 0;
    // Made by the rich-text engine, which alone knows how to free it.
    std::shared_ptr<RenderedStr> layout;
};
