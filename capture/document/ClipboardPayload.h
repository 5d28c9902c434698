#pragma once
// The clip: page objects travelling between pages and programs. It holds an offset point, the
// objects as document object records (each introduced by its class name) and the group map of
// the page they came from. The same bytes are the data of the private clipboard format and of a
// selection dragged onto another page.
//
// Any program can put bytes under the private format on the clipboard, so the reader trusts
// nothing: every read is bounded, only the page object classes are accepted, the object count
// is capped, and a clip that fails anywhere yields nothing at all (no object half read, none
// leaked). GUI-free.

#include "capture/model/GroupMap.h"
#include "capture/model/WBObject.h"
#include "platform/base/String.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class CArchive;

struct SClip {
    int32_t offsetX = INT_MIN;
    int32_t offsetY = INT_MIN;
    // In clip order; the clip owns them until they are placed.
    std::vector<std::unique_ptr<CWBObject>> objects;
    // The source page's groups; emptied when the record was inconsistent.
    CGroupMap groups;

    // The pair (INT_MIN, INT_MIN) says that no offset was given.
    bool HasOffset() const { return !(offsetX == INT_MIN && offsetY == INT_MIN); }
};

class CClipboardPayload {
public:
    // The record version every clip is written and read with.
    static constexpr int kClipVersion = 783;
    // More objects than this in one clip is taken as a forged clip.
    static constexpr size_t kMaxObjects = 100000;
    // Clipboard data larger than this is not read.
    static constexpr size_t kMaxBytes = 256u * 1024 * 1024;

    // "Kavro Objects v.030f": the name of the private clipboard format.
    static CString FormatName();

    // Writes a clip into a storing archive at the clip version: the offset point, the count,
    // each object's record and the group map. Text objects are written with the time stamp -1.
    static void Write(
        CArchive& ar, int32_t offsetX, int32_t offsetY, std::span<CWBObject* const> objects, const CGroupMap& groups);
    static std::vector<uint8_t> ToBytes(
        int32_t offsetX, int32_t offsetY, std::span<CWBObject* const> objects, const CGroupMap& groups);

    // Reads a whole clip; nothing on any fault (short data, a class that is no page object,
    // too many objects, an object named twice).
    static std::optional<SClip> Read(std::span<const uint8_t> bytes);
};
