// The capture program's half of the pen road in one process: samples encoded
// as the front end posts them, decoded, mirrored for the mount, mapped
// through the capture geometry and drawn by the page view; the page then
// holds the stroke at the board points the samples were made from.

#include "../../capture/view/tests/ViewTestSupport.h"
#include "capture/calibration/CalibrationDataAll.h"
#include "capture/calibration/PenSampleMirror.h"
#include "capture/model/WBStroke.h"
#include "common/PenMessageDecoder.h"
#include "frontend/PenMessageEncoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

struct SPoint {
    double x, y;
};

SPoint Rotate(SPoint p, double degrees)
{
    const double r = degrees * 3.14159265358979323846 / 180.0;
    return { p.x * std::cos(r) - p.y * std::sin(r), p.x * std::sin(r) + p.y * std::cos(r) };
}

// Posts one sample through the message and hands it to the view as the main frame does.
void Deliver(CWB2View& view, const CCalibrationDataAll& geometry, const SPenSample& played, std::uint32_t event)
{
    const SPenMessageParams params = CPenMessageEncoder::EncodeCapture(played, event);
    const auto lParam = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(params.lParam)));
    auto decoded = CPenMessageDecoder::DecodeCapture(params.wParam, lParam, false);
    ASSERT_TRUE(decoded);
    SPenSample sample = decoded->sample;
    MirrorPenSample(sample, geometry);
    switch (decoded->phase) {
    case EPenPhase::Down:
        view.OnPenDown(&sample);
        break;
    case EPenPhase::Move:
        view.OnPenMove(&sample);
        break;
    case EPenPhase::Up:
        view.OnPenUp(&sample);
        break;
    }
}

} // namespace

class CapturePenRoad : public view_test::ViewFixture, public ::testing::Test { };

TEST_F(CapturePenRoad, PlayedStrokeLandsOnThePageAtItsBoardPoints)
{
    // The board of the fixture is 1000 x 750 units.
    struct Case {
        const char* name;
        std::function<void(CCalibrationDataAll&)> calibrate;
        std::function<SPoint(SPoint)> reading; // board point -> what the receiver reports
        std::int32_t deviceFlags;
    } cases[] = {
        { "receiver at the top-right corner, turned by 8 degrees",
            [](CCalibrationDataAll& g) {
                g.Whiteboard().Reset(CCalibrationDataWB::kMountTopRight, CCalibrationDataBase::kModeTwoTaps);
                const SPoint t0 = Rotate({ 650, 0 }, 8), t1 = Rotate({ 0, 900 }, 8);
                ASSERT_TRUE(g.Whiteboard().SetPoint(0, t0.x, t0.y));
                ASSERT_TRUE(g.Whiteboard().SetPoint(1, t1.x, t1.y));
            },
            [](SPoint b) {
                return Rotate({ b.y, 1000 - b.x }, 8);
            },
            0 },
        { "receiver on the left side, marked samples mirrored",
            [](CCalibrationDataAll& g) {
                g.Whiteboard().Reset(CCalibrationDataWB::kMountLeft, CCalibrationDataBase::kModeSide);
                g.SetWidth(1000);
                g.SetHeight(750);
                g.SetEnabled(true);
            },
            [](SPoint b) {
                return SPoint { b.y + 250, b.x };
            },
            1 },
    };
    for (const auto& c : cases) {
        CCalibrationDataAll geometry;
        c.calibrate(geometry);
        ASSERT_NEAR(geometry.GetWidth(), 1000, 1e-6) << c.name;
        ASSERT_NEAR(geometry.GetHeight(), 750, 1e-6) << c.name;
        view->SetPenSampleMapper([&geometry](SPenSample& s) { geometry.TransformPoint(&s.x, &s.y); });

        std::vector<SPoint> board;
        for (int i = 0; i <= 20; ++i)
            board.push_back({ 150 + 30.0 * i, 200 + 12.5 * i });
        const int before = Page()->GetObjectCount();
        for (size_t i = 0; i < board.size(); ++i) {
            SPenSample played;
            played.toolId = 1;
            const SPoint r = c.reading(board[i]);
            played.x = r.x;
            played.y = r.y;
            played.deviceFlags = c.deviceFlags;
            Deliver(*view, geometry, played,
                i == 0                      ? kPenDownEvent
                    : i + 1 == board.size() ? kPenUpEvent
                                            : kPenMoveEvent);
        }

        ASSERT_EQ(Page()->GetObjectCount(), before + 1) << c.name;
        const auto* stroke = dynamic_cast<const CWBStroke*>(Page()->GetObjects().GetAt(before));
        ASSERT_NE(stroke, nullptr);
        EXPECT_EQ(stroke->GetType(), CWBObject::kTypeBoardStroke);
        const CPointArray& points = stroke->GetSourcePoints();
        // The lift ends the stroke where the last move left it.
        ASSERT_EQ(points.GetSize(), static_cast<int>(board.size()) - 1) << c.name;
        // Eighths on the wire and the rotation keep every point within a quarter unit.
        for (int i = 0; i < points.GetSize(); ++i) {
            EXPECT_NEAR(points[i].x, board[static_cast<size_t>(i)].x, 0.25) << c.name << " point " << i;
            EXPECT_NEAR(points[i].y, board[static_cast<size_t>(i)].y, 0.25) << c.name << " point " << i;
        }
    }
}
