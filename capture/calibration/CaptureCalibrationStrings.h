#pragma once
// The texts of the capture calibration dialogs, by the ids of the program's
// string table; a reseller's library may replace some (OEM ids) first.

#include "platform/base/String.h"

#include <cstdint>
#include <span>

class COEMInfo;

namespace capture_calibration_res {

enum : unsigned {
    IDS_NO_ERASER = 1919,
    IDS_WRONG_POINT = 1921,
    IDS_SIDE_PLACEMENT = 1907,
    IDS_STEP_PLACEMENT = 1908,
    IDS_CORNER_PLACEMENT = 1909,
    IDS_STEP_REGISTRATION = 1910,
    IDS_REGISTRATION = 1911,
    IDS_STEP_APPLY = 1912,
    IDS_APPLY = 1913,
    IDS_DIMENSION = 1914,
    IDS_QUARTER = 1916,
    IDS_HALF = 1917,
    IDS_THREE_QUARTERS = 1918,
    IDS_PRESET_SIZE = 4001,
    IDS_INCH = 4002,
    IDS_MILLIMETRE = 4003,
    IDS_BAD_FLIPCHART_SIZE = 4004,
    IDS_STRIP_DONE = 32874,
    IDS_STRIP_LOWER_RIGHT = 32876,
    IDS_STRIP_UPPER_LEFT = 32879,
    IDS_STRIP_CLOSING = 32880,
    // Why a corner of the strip was refused: ids of their own, apart from the program's questions.
    IDS_STRIP_OFF_BOARD = 61770,
    IDS_STRIP_NOT_BELOW_RIGHT = 61771,
    IDS_STRIP_WRONG_SIZE = 61772,
    IDS_STRIP_NOT_DONE = 32971,
};

struct SText {
    unsigned id;
    const char16_t* text;
};

// The texts of the calibration dialogs, as they are added to the program's string table.
std::span<const SText> StringTable();

// The program's text of the id (the texts are added to the string table once).
CString Text(unsigned id);
// The reseller's text of oemId when its library has one, else the program's text of id.
CString OemOrText(const COEMInfo* oem, std::uint32_t oemId, unsigned id);

} // namespace capture_calibration_res
