/*
 * Places flipchart points by shifting x alone and keeps the sheet size as a text of three fields:
 * tag, width and height. The stored size leaves out the margin that GetWidth and GetHeight add.
 */
#include "capture/calibration/CalibrationDataFC.h"

#include "capture/calibration/CalibrationText.h"
#include "common/KavroServiceConnection.h"

namespace {

constexpr std::int32_t kFormatTag = 601;
constexpr double kReceiverOffset = 390.0;
constexpr double kSheetMargin = 50.0;
constexpr std::int32_t kMaxStoredCharacters = 1000;

} // namespace

CCalibrationDataFC::CCalibrationDataFC(double width, double height)
{
    m_width = width;
    m_height = height;
}

// A receiver x of 390 becomes 50, the sheet's margin; on an OEM board the same 390 becomes 440. y
// stays as it is.
bool CCalibrationDataFC::TransformPoint(double* x, double* y) const
{
    if (!x || !y)
        return false;
    *x = m_oemBoard ? *x + kSheetMargin : *x - kReceiverOffset + kSheetMargin;
    return true;
}

bool CCalibrationDataFC::Save()
{
    // A geometry not enabled has nothing to store, which counts as success.
    if (!m_enabled)
        return true;
    if (!m_connection)
        return false;
    const std::string text
        = std::to_string(kFormatTag) + ' ' + FormatFixed(m_width, 1) + ' ' + FormatFixed(m_height, 1);
    return m_connection->SetStringSetting(kSettingName, ToUtf16Ascii(text));
}

bool CCalibrationDataFC::Load()
{
    if (!m_connection)
        return false;
    // One unit more than the longest text, for the terminator.
    char16_t buffer[kMaxStoredCharacters + 1] = {};
    if (!m_connection->GetStringSetting(kSettingName, buffer, kMaxStoredCharacters + 1))
        return false;
    using F = ECalibrationField;
    const SCalibrationScan scan = ScanCalibrationText(buffer, { F::Int, F::Double, F::Double });
    if (!scan.Complete(3) || static_cast<std::int32_t>(scan.values[0]) != kFormatTag)
        return false;
    const double width = scan.values[1], height = scan.values[2];
    if (!IsBoardSizeAccepted(width, height))
        return false;
    // Set only after all checks, so a refused text leaves the current size in use.
    m_width = width;
    m_height = height;
    m_enabled = true;
    return true;
}
