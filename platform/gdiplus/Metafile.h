#pragma once
// Playing enhanced metafiles. The records come from documents, the clipboard and meeting peers,
// so they are never parsed in this process: KavroMetafilePlayer, a confined helper program,
// turns them into pixels (libemf2svg and Qt's SVG renderer), and this side takes back nothing but
// a picture of exactly the size it asked for.

#include <QImage>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Gdiplus {

// Draws the metafile over the whole target image; false (the image untouched) when the bits are
// no metafile the player reads, or the player failed, crashed or ran out of time.
bool PlayEnhMetafile(const uint8_t* bits, size_t count, QImage& target);

// The player program: KAVRO_METAFILE_PLAYER when set, else KavroMetafilePlayer beside the
// running program, else the one of the build tree. A test may name another program and shorter
// limits: the time limit for the drawing, counted from the player's word that it begins
// (kPlayerStartDescriptor), and the start limit for that word; empty restores the defaults.
void SetMetafilePlayerProgram(const std::string& program, int timeLimitMs = 0, int startLimitMs = 0);

} // namespace Gdiplus
