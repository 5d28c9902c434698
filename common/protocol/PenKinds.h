#pragma once
// The pen kinds of the board (the tool id of a pen sample, 0..16) in one table: the device a
// kind belongs to, whether it erases and how wide, which sleeve marker it is, and what it does
// when it works the desktop as a mouse. The device service, the front end and the capture view
// all classify kinds through it.

#include <cstdint>

namespace kavro::pen {

enum class EDevice : std::uint8_t {
    kUnknown, // not a kind of the board; reaches no client
    kSleeve, // the marker sleeves and erasers: they draw in the capture program
    kStylus, // the stylus and its buttons: they work the desktop
    kOther,
};

// What a kind does as a mouse.
enum class EMouseRole : std::uint8_t {
    kNone, // no button; pressing and holding still gives a right click
    kLeftButton,
    kSmallButton, // the action of the stylus's small side button
    kLargeButton, // the action of the large side button
    kCursorOnly,
};

struct SPenKind {
    EDevice device = EDevice::kUnknown;
    bool eraser = false;
    // The width the capture view erases with, in page units (0 for drawing kinds).
    std::uint32_t eraserWidth = 0;
    // Sleeve markers 0..3 (black, red, blue, green): the marker's colour and width slot; -1
    // for every other kind.
    int sleeve = -1;
    // What a board stroke drawn with the kind keeps as its marker index.
    std::uint16_t markerIndex = 0;
    EMouseRole mouse = EMouseRole::kNone;
};

inline constexpr std::uint32_t kKindCount = 17;
// The sleeve's markers, kinds 0..3.
inline constexpr int kSleeveMarkerCount = 4;

inline constexpr SPenKind kPenKinds[kKindCount] = {
    { EDevice::kSleeve, false, 0, 0, 3, EMouseRole::kLeftButton }, // 0 black marker
    { EDevice::kSleeve, false, 0, 1, 1, EMouseRole::kLeftButton }, // 1 red marker
    { EDevice::kSleeve, false, 0, 2, 2, EMouseRole::kLeftButton }, // 2 blue marker
    { EDevice::kSleeve, false, 0, 3, 5, EMouseRole::kLeftButton }, // 3 green marker
    { EDevice::kSleeve, true, 110, -1, 0, EMouseRole::kLeftButton }, // 4 eraser
    { EDevice::kStylus, false, 0, -1, 0, EMouseRole::kNone }, // 5 stylus hovering
    { EDevice::kStylus, false, 0, -1, 0, EMouseRole::kLeftButton }, // 6 stylus tip
    { EDevice::kStylus, false, 0, -1, 0, EMouseRole::kSmallButton }, // 7
    { EDevice::kStylus, false, 0, -1, 0, EMouseRole::kSmallButton }, // 8
    { EDevice::kStylus, false, 0, -1, 0, EMouseRole::kLargeButton }, // 9
    { EDevice::kStylus, false, 0, -1, 0, EMouseRole::kLargeButton }, // 10
    { EDevice::kStylus, false, 0, -1, 0, EMouseRole::kCursorOnly }, // 11
    { EDevice::kStylus, false, 0, -1, 0, EMouseRole::kCursorOnly }, // 12
    { EDevice::kOther, false, 0, -1, 0, EMouseRole::kNone }, // 13
    { EDevice::kSleeve, true, 220, -1, 0, EMouseRole::kLeftButton }, // 14 large eraser
    { EDevice::kSleeve, true, 220, -1, 0, EMouseRole::kLeftButton }, // 15 large eraser
    { EDevice::kSleeve, true, 50, -1, 0, EMouseRole::kLeftButton }, // 16 small eraser
};

inline constexpr SPenKind kUnknownKind {};

// The kind's row; an unknown kind gets a row of EDevice::kUnknown.
constexpr const SPenKind& Describe(std::uint32_t kind) { return kind < kKindCount ? kPenKinds[kind] : kUnknownKind; }

constexpr bool IsEraser(std::uint32_t kind) { return Describe(kind).eraser; }

// The sleeve's kinds draw in the capture program: the front end forwards them there and keeps
// them off the desktop.
constexpr bool IsCaptureKind(std::uint32_t kind) { return Describe(kind).device == EDevice::kSleeve; }

// The stylus's first kind (hovering); the sleeve's markers and its eraser lie below it.
inline constexpr std::uint32_t kFirstStylusKind = 5;

// How the front end routes a kind on the desktop: the kinds below the stylus's first hover
// without mouse input and press only into a pen-target application. The route goes by the
// kind's number, not by its device: the large and small erasers 14..16 came after the stylus
// and route as stylus kinds, like every unknown kind.
constexpr bool RoutesAsSleeve(std::uint32_t kind) { return kind < kFirstStylusKind; }

} // namespace kavro::pen
