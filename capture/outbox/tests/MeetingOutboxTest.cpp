#include "capture/outbox/MeetingOutbox.h"
#include "capture/model/LayerList.h"
#include "capture/model/WBMouseStroke.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

class CRecordingRoad : public IMeetingRoad {
public:
    void SendPacket(const void* data, int size, bool) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        types.push_back(size > 0 ? bytes[0] : 0);
    }
    bool IsMeetingOpen() const override { return open; }
    int32_t GetServerVersion() const override { return version; }

    bool open = true;
    int32_t version = kBatchingServerVersion;
    std::vector<uint8_t> types;
};

// Draws a stroke of `points` points as the page view does: the header at the first point, the
// points as they come, the release at the last.
void DrawStroke(CMeetingOutbox& outbox, CWBStroke& stroke, int points)
{
    outbox.OnStrokeStarted(stroke, 7, SWBPoint { 10, 10, 10, 10 });
    for (int i = 1; i < points; ++i) {
        stroke.AddPoint(10 + i, 10);
        outbox.OnStrokePointsAdded(stroke, 7);
    }
    outbox.OnStrokeFinished(stroke, 7, SWBPoint { 10 + points - 1, 10, 10.0f + points - 1, 10 });
}

std::string Types(const std::vector<uint8_t>& types)
{
    std::string text;
    for (uint8_t t : types)
        text += (text.empty() ? "" : " ") + std::to_string(t);
    return text;
}

TEST(MeetingOutbox, StrokeBeingDrawnIsToldInTheFormTheServersVersionTakes)
{
    struct SCase {
        int32_t version;
        int points;
        std::string types;
    } cases[] = {
        // An older server takes each point as it comes, and the end at the release.
        { 29999, 4, "47 148 50 50 50 51" },
        // A current one takes batches of at least eight points; the release sends the rest.
        { 30000, 4, "47 148 58" },
        { 30000, 10, "47 148 58 58" },
        // Points already told leave only the end to say.
        { 30000, 9, "47 148 58 51" },
    };
    for (const SCase& c : cases) {
        CRecordingRoad road;
        road.version = c.version;
        CMeetingOutbox outbox(road);
        CWBMouseStroke stroke(0x00010001, 4, 0, 10, 10);
        DrawStroke(outbox, stroke, c.points);
        EXPECT_EQ(c.types, Types(road.types)) << "version " << c.version << ", " << c.points << " points";
    }
}

TEST(MeetingOutbox, DrawingStaysUntoldOnThePrivateLayerAndOutsideAMeeting)
{
    struct SCase {
        const char* name;
        bool open;
        int layer;
    } cases[] = {
        { "private layer", true, CLayerList::kPrivateLayer },
        { "no meeting", false, CLayerList::kDefaultLayer },
    };
    for (const SCase& c : cases) {
        CRecordingRoad road;
        road.open = c.open;
        CMeetingOutbox outbox(road);
        CWBMouseStroke stroke(0x00010001, 4, 0, 10, 10);
        stroke.SetLayerId(c.layer);
        DrawStroke(outbox, stroke, 12);
        EXPECT_EQ("", Types(road.types)) << c.name;
    }
}

} // namespace
