/*
 * Keeps the wording of the calibration dialogs in one table of ids and UTF-16 texts and hands it
 * out as CString. Text adds the table to the program-wide CStringTable on its first call and then
 * looks the id up there, so callers need no set-up step. OemOrText tries a reseller's wording
 * first and falls back to Text.
 */
#include "capture/calibration/CaptureCalibrationStrings.h"

#include "common/OEMInfo.h"
#include "platform/ui/StringTable.h"

namespace capture_calibration_res {

namespace {

    // The dialogs fill the numbered inserts through FormatMessageText, so the callers fix their
    // meaning: IDS_APPLY gets feet, inches and metres of the width as %1 to %3 and of the height
    // as %4 to %6. A reworded text may reorder the inserts but must keep their numbers.
    const SText kTexts[] = {
        { IDS_NO_ERASER, u"Please do not use the eraser for the calibration. Use any of the markers." },
        { IDS_WRONG_POINT, u"Error calibrating the system. Possibly the wrong point was tapped. Please try again." },
        { IDS_SIDE_PLACEMENT,
            u"Select one of the four sides below to indicate the current location of your receiver." },
        { IDS_STEP_PLACEMENT, u"Step %1!d!. Receiver Placement" },
        { IDS_CORNER_PLACEMENT,
            u"Select one of the four whiteboard corners below to indicate the current location of your receiver." },
        { IDS_STEP_REGISTRATION, u"Step %1!d!. Board Registration" },
        { IDS_REGISTRATION,
            u"On your whiteboard, tap a marker in the point designated by a red dot in the picture below." },
        { IDS_STEP_APPLY, u"Step %1!d!. Apply Calibration" },
        { IDS_APPLY, u"Your whiteboard size is approximately\n%1' %2\" (%3m) x %4' %5\" (%6m)." },
        { IDS_DIMENSION, u"%1' %2\" (%3m)" },
        { IDS_QUARTER, u"\u00BC" },
        { IDS_HALF, u"\u00BD" },
        { IDS_THREE_QUARTERS, u"\u00BE" },
        { IDS_PRESET_SIZE, u"%1\" x %2\"  (%3 mm x %4 mm)" },
        { IDS_INCH, u"inch" },
        { IDS_MILLIMETRE, u"mm" },
        { IDS_BAD_FLIPCHART_SIZE, u"Incorrect custom flipchart size" },
        { IDS_STRIP_DONE, u"Calibration complete.\nSelect OK to accept calibration or Retry to clear and try again." },
        { IDS_STRIP_LOWER_RIGHT, u"Now, tap the lower-right corner of the shortcut strip with the marker" },
        { IDS_STRIP_UPPER_LEFT, u"Tap the upper-left corner of the shortcut strip with the marker." },
        { IDS_STRIP_CLOSING, u"The calibration window will be closed in %1!d! sec." },
        { IDS_STRIP_OFF_BOARD, u"The point you have chosen lies outside the board. Please try again." },
        { IDS_STRIP_NOT_BELOW_RIGHT,
            u"The lower-right corner must lie below and to the right of the upper-left corner. Please try "
            u"again." },
        { IDS_STRIP_WRONG_SIZE,
            u"The corners you have chosen are %1 cm apart across and %2 cm down; the shortcut strip's are about "
            u"%3 cm across and %4 cm down. Please tap its lower-right corner again." },
        { IDS_STRIP_NOT_DONE, u"No calibration entered. Please try again." },
    };

} // namespace

std::span<const SText> StringTable() { return kTexts; }

CString Text(unsigned id)
{
    // A function-local static is initialised once, even when several threads call together. It has
    // to stand before Get, so that the ids are in the table when they are looked up.
    static const bool added = CStringTable::Instance().AddAll(StringTable());
    (void)added;
    return CStringTable::Instance().Get(id);
}

CString OemOrText(const COEMInfo* oem, std::uint32_t oemId, unsigned id)
{
    std::u16string text;
    // A null library, a failed load and an empty string are treated alike: the program's own text
    // is used.
    if (oem && oem->LoadString(oemId, text) && !text.empty())
        return CString(text);
    return Text(id);
}

} // namespace capture_calibration_res
