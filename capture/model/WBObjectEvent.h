#pragma once
// A notification passed to a page object (OnObjectEvent).

#include <cstdint>

struct SWBObjectEvent {
    enum : int32_t {
        kGeometryChanged = 201,
        kFirstMovieCommand = 301,
        kPutBackByUndo = 312,
        kShowMovie = 313,
        kHideMovie = 314,
        kLastMovieCommand = 317,
    };

    int32_t code = 0;
    float values[4] = {};
    int32_t value = 0;
    uint32_t words[7] = {}; // zero unless a code uses them
};
