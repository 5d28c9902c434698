#pragma once
// The capture-board geometry: the board's size in receiver units and the
// transform from a receiver position to a board position. The whiteboard
// (CCalibrationDataWB) and the flipchart (CCalibrationDataFC) derive from it;
// CCalibrationDataAll holds one of each. Geometries are stored as text
// settings of the device service through the connection.
//
// Receiver units: 2036.49 a metre unless the device says otherwise.

#include <array>
#include <cstddef>
#include <cstdint>

class CKavroServiceConnection;

// Limits of a board size, in receiver units (0.2 m to 5 m either way): what the calibration and
// the flipchart set-up make is what a stored geometry may hold, so that each loads again.
inline constexpr double kMinBoardSide = 407.298;
inline constexpr double kMaxBoardWidth = 10182.45;
inline constexpr double kMaxBoardHeight = 10182.45;

// A board of that size may be made and stored.
inline constexpr bool IsBoardSizeAccepted(double width, double height)
{
    return width >= kMinBoardSide && width <= kMaxBoardWidth && height >= kMinBoardSide && height <= kMaxBoardHeight;
}
// Taps closer than this (0.2 m) are refused.
inline constexpr double kMinTapDistance = 407.298;
// The constant of every degree/radian conversion of the stored geometries.
inline constexpr double kCalibrationPi = 3.1415926535;

// sqrt((y2 - y1)^2 + (x2 - x1)^2): both x first, then both y.
double PointDistance(double x1, double x2, double y1, double y2);

struct SCalibrationPoint {
    std::int32_t state = -1; // -1 not set, 0 set
    double x = 0.0;
    double y = 0.0;
};

class CCalibrationDataBase {
public:
    enum : std::int32_t { kModeSide = 0, kModeTwoTaps = 1, kModeThreeTaps = 2 };

    CCalibrationDataBase();
    virtual ~CCalibrationDataBase() = default;
    CCalibrationDataBase(const CCalibrationDataBase&) = default;
    CCalibrationDataBase& operator=(const CCalibrationDataBase&) = default;

    virtual double GetWidth() const { return 0.0; }
    virtual double GetHeight() const { return 0.0; }
    virtual void SetWidth(double width) { m_width = width; }
    virtual void SetHeight(double height) { m_height = height; }
    // True when (x, y) was transformed; false leaves it unchanged.
    virtual bool TransformPoint(double* x, double* y) const { return false; }
    virtual bool Load() { return false; }
    virtual bool Save() { return false; }
    virtual bool IsEnabled() const { return m_enabled; }
    virtual void SetEnabled(bool enabled)
    {
        m_enabled = enabled;
        m_valid = enabled;
    }
    virtual void SetDistanceMode(bool distanceMode) { m_distanceMode = distanceMode; }

    // The device-service connection the geometry loads from and saves to; none: Load and Save fail.
    void SetConnection(CKavroServiceConnection* connection) { m_connection = connection; }
    CKavroServiceConnection* Connection() const { return m_connection; }

    std::int32_t GetMode() const { return m_mode; }
    bool IsValid() const { return m_valid; }
    bool IsDistanceMode() const { return m_distanceMode; }
    // The kind (3 or 5) of the geometry last loaded or saved; 0 while none was.
    std::int32_t GetStoredKind() const { return m_storedKind; }
    bool IsMirror() const { return m_mirror; }
    void SetMirror(bool mirror) { m_mirror = mirror; }
    const SCalibrationPoint& GetPoint(int index) const { return m_points.at(static_cast<size_t>(index)); }
    // The positions of the three calibration points back to 0 (their states stay).
    void ClearPointPositions()
    {
        for (SCalibrationPoint& point : m_points)
            point.x = point.y = 0.0;
    }
    // The size as stored, without the margin a flipchart adds to its board.
    double GetStoredWidth() const { return m_width; }
    double GetStoredHeight() const { return m_height; }

protected:
    std::int32_t m_mode = kModeTwoTaps;
    bool m_valid = false;
    bool m_enabled = false;
    double m_width = 0.0;
    double m_height = 0.0;
    bool m_distanceMode = false;
    std::int32_t m_storedKind = 0;
    bool m_mirror = false;
    std::array<SCalibrationPoint, 3> m_points {};
    CKavroServiceConnection* m_connection = nullptr;
};
