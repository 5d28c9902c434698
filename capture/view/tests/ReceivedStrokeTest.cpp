// A stroke another participant draws, as the page view shows it while its points arrive: the
// line of the finished stroke, whatever pieces the points come in.

#include "ViewTestSupport.h"

#include "capture/document/DocumentMeeting.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "common/meetingrecords/NetMsgShapes.h"
#include "common/meetingrecords/NetMsgTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

using namespace view_test;
namespace net = kavro::meetings;
namespace msg = kavro::meetings::msg;

namespace {

// Builds the network messages of one peer's stroke, feeds them through the document's meeting as
// if they had arrived, and compares pictures of the view. CReceiver makes the start, batch and
// point messages and applies each; the test grabs the view between them and after the last. A grab
// made after InvalidateAll is the reference: the final picture must match it, while earlier ones
// may lack ink but must not show ink it does not have. The start message carries the first point,
// so it goes first and the others continue from the second.
constexpr uint32_t kPeerStroke = 0x00050001; // drawn by user 5
using Bytes = std::vector<uint8_t>;

struct SPoint {
    int x;
    int y;
};

// Sharp corners, where a piece smoothed on its own and the whole stroke part ways most.
std::vector<SPoint> ZigZag()
{
    // The height changes every two points, 16 units apart: (120, 330), (136, 337), (152, 240),
    // (168, 240), (184, 337) and so on up to the 45th point, (824, 344).
    std::vector<SPoint> points;
    for (int i = 0; i < 45; ++i)
        points.push_back({ 120 + 16 * i, (i / 2) % 2 ? 240 : 330 + 7 * (i % 3) });
    return points;
}

enum class EPieces { Batches, OnePointEach, Whole };

struct SCase {
    const char* what;
    uint8_t start; // the stroke's kind
    EPieces pieces;
};

class CReceiver {
public:
    explicit CReceiver(ViewFixture& fixture)
        : m_fixture(fixture)
        , m_pageId(static_cast<uint32_t>(fixture.Page()->GetPageId()))
    {
    }

    void Apply(const Bytes& message)
    {
        // Queued and processed in one go, so a grab right after Apply already shows what this
        // message did.
        m_fixture.doc.Meeting().QueuePacket(message.data(), static_cast<int>(message.size()));
        m_fixture.doc.Meeting().ProcessQueuedPackets(-1, true);
    }

    Bytes Start(uint8_t type, const SPoint& first) const
    {
        net::SNetMsgPair6Ex start;
        start.type = type;
        start.values = { kPeerStroke, m_pageId, static_cast<uint32_t>(first.x), static_cast<uint32_t>(first.y),
            0x00C02010u, 14 };
        start.byteValue = type == msg::kBoardStrokeStart ? 1 : 0;
        return start.Build();
    }

    Bytes Batch(const std::vector<SPoint>& points, size_t first, size_t count, bool last) const
    {
        net::SNetMsg58 batch;
        batch.objectId = kPeerStroke;
        batch.pageId = m_pageId;
        batch.lastChunk = last;
        // The caller keeps first + count within the points. The coordinates are narrowed to 16
        // bits, which the largest one here, 824, fits.
        for (size_t i = first; i < first + count; ++i)
            batch.points.emplace_back(static_cast<int16_t>(points[i].x), static_cast<int16_t>(points[i].y));
        return batch.Build();
    }

    Bytes Point(uint8_t type, const SPoint& p) const
    {
        net::SNetMsgPair4 point;
        point.type = type;
        point.values = { kPeerStroke, m_pageId, static_cast<uint32_t>(p.x), static_cast<uint32_t>(p.y) };
        return point.Build();
    }

private:
    // Held by reference, so the fixture has to outlive the receiver.
    ViewFixture& m_fixture;
    uint32_t m_pageId;
};

// The strongest difference of one colour channel between the two pictures, and how many pixels
// differ by more than a third of the scale.
struct SDifference {
    int largest = 0;
    int strong = 0;
};

// The loops run over the size of a, so b must be at least as large.
SDifference Compare(const QImage& a, const QImage& b)
{
    SDifference d;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int channel = std::max(
                { std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)) });
            d.largest = std::max(d.largest, channel);
            // 85 is a third of 255: a channel that differs by exactly 85 is not counted, one that
            // differs by 86 is.
            d.strong += channel > 85 ? 1 : 0;
        }
    }
    return d;
}

} // namespace

TEST(ReceivedStroke, WhileItsPointsArriveAndOnceEndedTheViewShowsTheFinishedStrokesLine)
{
    const SCase cases[] = {
        { "pen, in batches", msg::kStrokeStart, EPieces::Batches },
        { "pen, a point a message", msg::kStrokeStart, EPieces::OnePointEach },
        { "pen, whole", msg::kStrokeStart, EPieces::Whole },
        { "marker, a point a message", msg::kBoardStrokeStart, EPieces::OnePointEach },
        { "highlighter, in batches", msg::kStrokeStart49, EPieces::Batches },
    };
    const std::vector<SPoint> points = ZigZag();
    for (const SCase& c : cases) {
        // A new fixture for each case lets all strokes use the same id without meeting each other.
        ViewFixture fixture;
        CReceiver receiver(fixture);
        const bool board = c.start == msg::kBoardStrokeStart;
        std::vector<QImage> seen;
        receiver.Apply(receiver.Start(c.start, points[0]));
        switch (c.pieces) {
        case EPieces::Batches:
            // Point 0 went out with the start message, which leaves 44: batches of 8 from 1, 9,
            // 17, 25 and 33, then 4 from 41, where 41 + 4 = 45 sets the last-chunk flag.
            for (size_t i = 1; i < points.size(); i += 8) {
                const size_t n = std::min<size_t>(8, points.size() - i);
                receiver.Apply(receiver.Batch(points, i, n, i + n == points.size()));
                seen.push_back(fixture.Grab());
            }
            break;
        case EPieces::OnePointEach:
            for (size_t i = 1; i < points.size(); ++i) {
                receiver.Apply(receiver.Point(board ? msg::kBoardStrokePoint : msg::kStrokePoint, points[i]));
                // Grabs after points 7, 14, 21, 28, 35 and 42.
                if (i % 7 == 0)
                    seen.push_back(fixture.Grab());
            }
            // The end message repeats the position of the last point and adds no new one to the
            // line.
            receiver.Apply(receiver.Point(board ? msg::kBoardStrokeEnd : msg::kStrokeEnd, points.back()));
            break;
        case EPieces::Whole:
            // Nothing is grabbed on the way here, so this case checks the finished picture only.
            receiver.Apply(receiver.Batch(points, 1, points.size() - 1, true));
            break;
        }
        // Has to be grabbed before InvalidateAll; after it, both pictures would come from the same
        // full repaint and the comparison would prove nothing.
        const QImage shown = fixture.Grab();
        fixture.view->InvalidateAll();
        const QImage repainted = fixture.Grab();

        // Ink where the finished stroke has none is a spike; along the edges the pieces may
        // only differ by their anti-aliasing.
        const SDifference finished = Compare(shown, repainted);
        EXPECT_EQ(finished.strong, 0) << c.what << ", largest difference " << finished.largest;
        for (size_t i = 0; i < seen.size(); ++i) {
            // Where the finished stroke is darker, the copy takes over its pixel, so ink that has
            // not arrived yet does not count. What still differs is ink only the partial picture
            // has.
            QImage spikes = seen[i];
            for (int y = 0; y < spikes.height(); ++y)
                for (int x = 0; x < spikes.width(); ++x)
                    if (qGray(repainted.pixel(x, y)) < qGray(spikes.pixel(x, y)))
                        spikes.setPixel(x, y, repainted.pixel(x, y)); // ink the finished stroke has
            EXPECT_EQ(Compare(spikes, repainted).strong, 0) << c.what << ", while drawn (" << i << ")";
        }
    }
}
