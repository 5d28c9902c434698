#pragma once
// What the page view keeps for its text tool: the format the next text box gets, and the state
// of an in-place edit from the press that opens the editor to the commit that closes it.

#include "platform/base/Rect.h"
#include "platform/base/String.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/richtext/RichEditFormats.h"

#include <cstdint>

class CWBEdit;

// The current text format: new text boxes take it, and the formatting commands change it (and
// the open editor's selection with it).
struct STextFormat {
    STextFormat();
    LOGFONTW font;
    PARAFORMAT2 paragraph;
    uint32_t textColour = 0;
    uint32_t fillColour = 0x1FFFFFF; // no fill
    uint32_t borderColour = 0x1000000; // no border
};

struct SViewTextEditing {
    CWBEdit* editor = nullptr;
    bool open = false;
    // The text box being edited, by its page and id: a peer may delete it meanwhile.
    int pageId = -1;
    uint32_t textId = 0;
    bool createdNow = false;
    bool undoGroupOpen = false;
    bool committed = false;
    CString savedHyperlink;
    // Growth of the editor while typing (client pixels).
    bool fixedWidth = false;
    int fixedWidthValue = 0;
    int linesAtLastEnter = -1;
    int resizeDepth = 0;
    // The side of the box dragged to make it wider or narrower: which side, and where the
    // pointer held it from the editor's edge on that side (client pixels).
    bool widening = false;
    bool wideningLeft = false;
    int wideningGrip = 0;
    // How far the editor moved left and up from the box's corner: to keep a long word whole, to
    // grow leftwards from the page's edge, to keep its text above the page's bottom, or with its
    // left side dragged (client pixels).
    int leftShift = 0;
    int topShift = 0;
    // The selection box around the editor: its margins beyond the editor, in page units.
    bool boxKnown = false;
    CRect boxMargins;
    // The editor's zoom: the page's width in pixels over the width text sizes refer to.
    double scale = 1.0;
};
