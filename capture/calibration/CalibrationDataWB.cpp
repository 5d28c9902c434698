/*
 * Turns receiver positions into whiteboard positions with side, rotation, two-distance or
 * three-tap formulas, chosen by the mode and the distance flag. SetPoint collects the taps in
 * order, and the last one computes or checks the geometry. Reset clears m_valid, which makes
 * TransformPoint refuse points, and an accepted last tap sets it again. Save writes a two-tap
 * geometry as one line of text, and Load reads the same fields back.
 */
#include "capture/calibration/CalibrationDataWB.h"

#include "capture/calibration/CalibrationText.h"
#include "common/KavroServiceConnection.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double kMaxTwoTapAngle = 0.5235987755833333; // 30 degrees
constexpr double kMinAxisAngle = 75.0;
constexpr double kMaxAxisAngle = 105.0;
constexpr double kMinThreeTapDeterminant = 100.0;
constexpr std::int32_t kWBFormatTag = 502;
constexpr std::int32_t kKindRotation = 3;
constexpr std::int32_t kKindDistances = 5;
constexpr std::int32_t kWBMaxStoredCharacters = 1000;

// A point may sit off the board's baseline by rounding; the square root of a
// slightly negative number would make NaN ink, the point goes to the baseline.
double RootOrZero(double value) { return std::sqrt(std::max(value, 0.0)); }

} // namespace

CCalibrationDataWB::CCalibrationDataWB(std::int32_t mode) { Initialize(mode); }

void CCalibrationDataWB::Initialize(std::int32_t mode)
{
    m_mode = mode;
    m_mount = kMountTopLeft;
    for (auto& point : m_points)
        point = SCalibrationPoint {};
    m_valid = true;
    m_distanceMode = false;
    m_width = kDefaultWidth;
    m_height = kDefaultHeight;
    m_angle = 0.0;
    m_sine = 0.0;
    m_cosine = 1.0;
}

void CCalibrationDataWB::Reset(std::int32_t mount, std::int32_t mode)
{
    // Initialize puts the mount at top-left and clears the distance flag, so the mount is set
    // after it, and a caller has to call SetDistanceMode after Reset, not before.
    Initialize(mode);
    m_mount = mount;
    m_valid = false;
}

bool CCalibrationDataWB::TransformPoint(double* x, double* y) const
{
    if (!m_valid || !x || !y)
        return false;
    switch (m_mode) {
    case kModeSide:
        TransformSide(x, y);
        return true;
    case kModeTwoTaps:
        if (m_distanceMode)
            TransformDistances(x, y);
        else
            TransformRotation(x, y);
        return true;
    case kModeThreeTaps:
        return TransformThreeTaps(x, y);
    default:
        return false;
    }
}

void CCalibrationDataWB::TransformSide(double* x, double* y) const
{
    // Copied first, because *x is overwritten before its old value is needed for *y. On a board
    // 2200 high, the left mount takes (100, 300) to (300, 2100).
    const double px = *x, py = *y;
    switch (m_mount) {
    case kMountLeft:
        *x = py;
        *y = m_height - px;
        break;
    case kMountBottom:
        *x = m_width - px;
        *y = m_height - py;
        break;
    case kMountRight:
        *x = m_width - py;
        *y = px;
        break;
    default: // top and any other mount: as the receiver reports
        break;
    }
}

void CCalibrationDataWB::TransformRotation(double* x, double* y) const
{
    // The point is turned by the stored angle first; the corner then decides which turned axis
    // runs along the width and from which edge it counts. With angle 0 and width 3500, the
    // top-right mount takes (100, 300) to (3200, 100).
    const double rx = *x * m_cosine - *y * m_sine;
    const double ry = *x * m_sine + *y * m_cosine;
    switch (m_mount) {
    case kMountTopLeft:
        *x = rx;
        *y = ry;
        break;
    case kMountTopRight:
        *x = m_width - ry;
        *y = rx;
        break;
    case kMountBottomLeft:
        *x = ry;
        *y = m_height - rx;
        break;
    case kMountBottomRight:
        *x = m_width - rx;
        *y = m_height - ry;
        break;
    default: // a side mount has no rotation
        break;
    }
}

void CCalibrationDataWB::TransformDistances(double* x, double* y) const
{
    double px = *x, py = *y;
    if (m_mirror && m_mount == kMountRight)
        py = -py;
    const auto& p0 = m_points[0];
    const auto& p1 = m_points[1];
    // The cross product tells on which side of the line from tap 0 to tap 1 the point lies.
    // Distances alone cannot, and the sign l lets a point across the baseline land beyond the
    // board's edge instead of being mirrored onto it.
    const double side = (p1.x - p0.x) * (py - p0.y) - (p1.y - p0.y) * (px - p0.x);
    const double l = side < 0.0 ? -1.0 : 1.0;
    const double d0 = PointDistance(px, p0.x, py, p0.y);
    const double d1 = PointDistance(px, p1.x, py, p1.y);
    const double W = m_width, H = m_height;
    switch (m_mount) {
    case kMountTop: {
        // Distance along the baseline from tap 1 to the point's foot. With W = 1000, d0 = 600 and
        // d1 = 800 it is 140 + 500 = 640, and the root below gives sqrt(640000 - 409600) = 480
        // away from the baseline.
        const double X = (d1 * d1 - d0 * d0) / (2.0 * W) + W / 2.0;
        *x = X;
        *y = H - l * RootOrZero(d1 * d1 - X * X);
        break;
    }
    case kMountLeft: {
        const double Y = (d1 * d1 - d0 * d0) / (2.0 * H) + H / 2.0;
        *x = W - l * RootOrZero(d1 * d1 - Y * Y);
        *y = H - Y;
        break;
    }
    case kMountBottom: {
        const double X = (d1 * d1 - d0 * d0) / (2.0 * W) + W / 2.0;
        *x = W - X;
        *y = l * RootOrZero(d1 * d1 - X * X);
        break;
    }
    case kMountRight: {
        const double Y = (d1 * d1 - d0 * d0) / (2.0 * H) + H / 2.0;
        *x = l * RootOrZero(d1 * d1 - Y * Y);
        *y = Y;
        break;
    }
    default:
        break;
    }
}

bool CCalibrationDataWB::TransformThreeTaps(double* x, double* y) const
{
    const auto& p0 = m_points[0];
    const auto& p1 = m_points[1];
    const auto& p2 = m_points[2];
    // Tap 1 is the corner between the other two, so this is the fourth corner of their
    // parallelogram. It serves as origin, with the axes a to tap 0 and b to tap 2.
    const double cx = p0.x + p2.x - p1.x, cy = p0.y + p2.y - p1.y;
    const double ax = p0.x - cx, ay = p0.y - cy;
    const double bx = p2.x - cx, by = p2.y - cy;
    const double det = ax * by - ay * bx;
    // The determinant is the parallelogram's area; near zero the axes are almost parallel and the
    // division below would blow up.
    if (std::fabs(det) < kMinThreeTapDeterminant)
        return false;
    const double dx = *x - cx, dy = *y - cy;
    // u and v are the point's shares of the two axes. Multiplied by the axis lengths, they
    // straighten a skewed frame into a rectangular one.
    const double u = (dx * by - dy * bx) / det;
    const double v = (ax * dy - ay * dx) / det;
    *x = cx + std::sqrt(ax * ax + ay * ay) * u;
    *y = cy + std::sqrt(bx * bx + by * by) * v;
    return true;
}

bool CCalibrationDataWB::SetPoint(std::int32_t index, double x, double y)
{
    if (index < 0)
        return false;
    const std::int32_t last = m_mode == kModeTwoTaps ? 1 : 2;
    if (index > last)
        return false;
    // Taps have to come in order: each earlier one must be set and far enough from this one. A
    // refused tap changes nothing.
    for (std::int32_t i = 0; i < index; ++i) {
        const auto& earlier = m_points[static_cast<size_t>(i)];
        if (earlier.state != 0 || PointDistance(earlier.x, x, earlier.y, y) < kMinTapDistance)
            return false;
    }
    m_points[static_cast<size_t>(index)] = SCalibrationPoint { 0, x, y };
    if (index < last)
        return true;
    return m_mode == kModeTwoTaps ? ComputeTwoTaps() : CheckThreeTaps();
}

bool CCalibrationDataWB::ComputeTwoTaps()
{
    m_valid = false;
    // Tap 0 becomes the one with the smaller y, whatever order the taps were made in; the formulas
    // below and the side test in TransformDistances depend on it.
    if (m_points[1].y < m_points[0].y)
        std::swap(m_points[0], m_points[1]);
    const double x0 = m_points[0].x, y0 = m_points[0].y;
    const double x1 = m_points[1].x, y1 = m_points[1].y;
    if (m_distanceMode) {
        const double r0 = PointDistance(0.0, x0, 0.0, y0);
        const double r1 = PointDistance(0.0, x1, 0.0, y1);
        const double d = PointDistance(x0, x1, y0, y1);
        // The receiver, at (0, 0), and the taps form a triangle: e is the distance from tap 1 to
        // the receiver's foot on the baseline, f the height above it. Taps (1500, -800) and (1500,
        // 800) give r0 = r1 = 1700, d = 1600, e = 800 and f = 1500; a left mount makes that a
        // board 1500 wide and 1600 high.
        const double e = (r1 * r1 - r0 * r0) / (2.0 * d) + d / 2.0;
        const double f = std::sqrt(r1 * r1 - e * e);
        // Taps that no triangle with the receiver joins give no board.
        if (!std::isfinite(f) || !std::isfinite(d))
            return false;
        const bool sideways = m_mount == kMountLeft || m_mount == kMountRight;
        m_width = std::trunc(sideways ? f : d);
        m_height = std::trunc(sideways ? d : f);
        return AcceptComputedSize();
    }
    // a0 is how far tap 0 is turned from the x axis, a1 how far tap 1 is turned from the y axis.
    // The correction w is their negated mean: 0.10 and 0.06 give -0.08 radians, about -4.58
    // degrees.
    const double a0 = std::atan2(y0, x0);
    const double a1 = -std::atan2(x1, y1);
    if (std::fabs(a0) > kMaxTwoTapAngle && std::fabs(a1) > kMaxTwoTapAngle)
        return false;
    const double w = -(a0 + a1) / 2.0;
    m_angle = w * 180.0 / kCalibrationPi;
    m_sine = std::sin(w);
    m_cosine = std::cos(w);
    const double X0 = x0 * m_cosine - y0 * m_sine;
    const double Y1 = x1 * m_sine + y1 * m_cosine;
    // At the other two corners TransformRotation takes the board's x from the turned y, so the
    // extents trade places. X0 = 3000 and Y1 = 1800 make 3100 by 1900 here, 1900 by 3100 there.
    if (m_mount == kMountTopLeft || m_mount == kMountBottomRight) {
        m_width = X0 + 100.0;
        m_height = Y1 + 100.0;
    } else {
        m_width = Y1 + 100.0;
        m_height = X0 + 100.0;
    }
    return AcceptComputedSize();
}

bool CCalibrationDataWB::AcceptComputedSize()
{
    // A board the next start could not load is refused now, while the taps can be made again.
    m_valid = IsBoardSizeAccepted(m_width, m_height);
    return m_valid;
}

bool CCalibrationDataWB::CheckThreeTaps()
{
    m_valid = false;
    const auto& p0 = m_points[0];
    const auto& p1 = m_points[1];
    const auto& p2 = m_points[2];
    const double radians = std::fabs(std::atan2(p1.y - p2.y, p1.x - p2.x) - std::atan2(p1.y - p0.y, p1.x - p0.x));
    const double degrees = radians * 180.0 / kCalibrationPi;
    if (degrees < kMinAxisAngle || degrees > kMaxAxisAngle)
        return false;
    m_valid = true;
    return true;
}

bool CCalibrationDataWB::Save()
{
    if (!m_enabled)
        return true;
    if (!m_connection)
        return false;
    std::string text;
    // The field order has to match the list in Load: tag, mount, width, height, angle, kind, then
    // x and y of two taps. There is no field for a third tap.
    if (m_mode != kModeThreeTaps) {
        text = std::to_string(kWBFormatTag) + ' ' + std::to_string(m_mount) + ' ' + FormatFixed(m_width, 1) + ' '
            + FormatFixed(m_height, 1) + ' ' + FormatFixed(m_angle, 2) + ' '
            + std::to_string(m_distanceMode ? kKindDistances : kKindRotation) + ' ' + FormatFixed(m_points[0].x, 2)
            + ' ' + FormatFixed(m_points[0].y, 2) + ' ' + FormatFixed(m_points[1].x, 2) + ' '
            + FormatFixed(m_points[1].y, 2);
    }
    // A failed store keeps the geometry in use for this session; a session opened again in it
    // takes the geometry as the one stored for its kind of receiver.
    m_connection->SetStringSetting(kSettingName, ToUtf16Ascii(text));
    if (m_mode != kModeThreeTaps)
        m_storedKind = m_distanceMode ? kKindDistances : kKindRotation;
    return true;
}

bool CCalibrationDataWB::Load()
{
    if (!m_connection)
        return false;
    char16_t buffer[kWBMaxStoredCharacters + 1] = {};
    if (!m_connection->GetStringSetting(kSettingName, buffer, kWBMaxStoredCharacters + 1))
        return false;
    using F = ECalibrationField;
    const SCalibrationScan scan = ScanCalibrationText(buffer,
        { F::Int, F::Int, F::Double, F::Double, F::Double, F::Int, F::Double, F::Double, F::Double, F::Double });
    const auto& v = scan.values;
    // The taps are kept as far as they were read, even from a text refused below; the kind only
    // from a text taken, so that no receiver enables a geometry that was not loaded.
    const std::int32_t kind = v.size() > 5 ? static_cast<std::int32_t>(v[5]) : 0;
    // Fields 6 to 9 are x and y of tap 0, then of tap 1; field 8, for example, goes to
    // m_points[1].x.
    for (size_t i = 6; i < v.size(); ++i) {
        auto& point = m_points[(i - 6) / 2];
        point.state = 0;
        ((i - 6) % 2 == 0 ? point.x : point.y) = v[i];
    }
    if (!scan.Complete(10) || static_cast<std::int32_t>(v[0]) != kWBFormatTag)
        return false;
    const auto mount = static_cast<std::int32_t>(v[1]);
    const double width = v[2], height = v[3], angle = v[4];
    if (kind == kKindRotation && (mount < kMountTopLeft || mount > kMountBottomRight))
        return false;
    if (kind == kKindDistances && (mount < kMountTop || mount > kMountRight))
        return false;
    if (!IsBoardSizeAccepted(width, height))
        return false;
    // Nothing can fail from here on, so a refused text leaves size, mount and angle as they were.
    // m_distanceMode is not set from the kind; GetStoredKind reports it.
    m_storedKind = kind;
    m_mode = kModeTwoTaps;
    m_width = width;
    m_height = height;
    m_mount = mount;
    m_angle = angle;
    const double radians = angle * kCalibrationPi / 180.0;
    m_sine = std::sin(radians);
    m_cosine = std::cos(radians);
    m_enabled = true;
    return true;
}
