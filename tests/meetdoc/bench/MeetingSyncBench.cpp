// Timing program: two documents meet through the stand-in server on loopback.
//  1. A late joiner of a 100-page document of 5,000,000 stroke points: from the join to the
//     moment the joiner holds every page and point.
//  2. Stroke points from one document's pen road (chunks of 8 points, as the page view sends
//     them while a stroke is drawn) to the other document's page: the time of each chunk,
//     p50, p99 and the worst.
// Usage: meetdoc_bench [points per page (default 50000)] [chunks (default 2000)]

#include "BenchMeeting.h"
#include "capture/document/DocumentMeeting.h"
#include "platform/system/testing/BenchClock.h"

#include "common/meetingrecords/NetDocumentMessages.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace kavro::meetings;
using namespace kavro::meetings::road;
using Clock = std::chrono::steady_clock;

namespace {

using kavro::bench::Ms;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int pointsPerPage = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int chunks = argc > 2 ? std::atoi(argv[2]) : 2000;
    CRelliumProcess server;
    if (!server.Start()) {
        std::fprintf(stderr, "Rellium did not start\n");
        return 1;
    }

    // The host's document: 100 pages, strokes of 500 points.
    SDocParticipant host(server.port, u"Host");
    CWBDoc& h = *host.doc;
    const size_t total = DrawBenchDocument(host, pointsPerPage);
    CString error;
    const auto uploadStart = Clock::now();
    if (!h.Meeting().HostMeeting(error) || !WaitFor([&] { return h.Meeting().IsUploadFinished(); }, 600000)) {
        std::fprintf(stderr, "hosting failed\n");
        return 1;
    }
    const auto uploaded = Clock::now();

    SDocParticipant guest(server.port, u"Guest");
    CWBDoc& g = *guest.doc;
    const auto joinStart = Clock::now();
    if (!g.Meeting().JoinMeeting(u"Bench", CString(), error))
        return 1;
    const bool synced = WaitFor([&] { return g.GetPageCount() == 100 && CountPoints(g) == total; }, 600000);
    const auto joined = Clock::now();
    std::printf("late joiner: %d pages, %zu points: upload %.0f ms, join to complete %.0f ms%s\n", h.GetPageCount(),
        total, Ms(uploaded - uploadStart), Ms(joined - joinStart), synced ? "" : " (INCOMPLETE)");

    // Live points: the host draws one long stroke on the page both show.
    const int pageIndex = h.GetCurrentPageIndex();
    CWBStroke* stroke = DrawStroke(h, pageIndex, CWBDoc::kStrokeMouse, 0x0000FF, 10, 10, 1);
    const uint32_t id = stroke->GetObjectId();
    const int pageId = h.GetCurrentPageId();
    if (!WaitFor([&] { return g.GetPageById(pageId) && g.GetPageById(pageId)->FindObjectById(id); })) {
        std::fprintf(stderr, "the live stroke did not arrive\n");
        return 1;
    }
    const auto* received = dynamic_cast<const CWBStroke*>(g.GetPageById(pageId)->FindObjectById(id));
    std::vector<double> latencies;
    latencies.reserve(static_cast<size_t>(chunks));
    for (int c = 0; c < chunks; ++c) {
        SNetMsg58 chunk;
        chunk.objectId = id;
        chunk.pageId = static_cast<uint32_t>(pageId);
        for (int k = 0; k < 8; ++k)
            chunk.points.emplace_back(static_cast<int16_t>((c * 8 + k) % 3000), static_cast<int16_t>(k * 10));
        const auto bytes = chunk.Build();
        const int before = received->GetSourcePoints().GetSize();
        const auto sent = Clock::now();
        h.SendPacket(bytes.data(), static_cast<int>(bytes.size()), true);
        if (!WaitFor([&] { return received->GetSourcePoints().GetSize() >= before + 8; }, 10000)) {
            std::fprintf(stderr, "chunk %d did not arrive\n", c);
            return 1;
        }
        latencies.push_back(Ms(Clock::now() - sent));
    }
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) { return latencies[static_cast<size_t>(q * (latencies.size() - 1))]; };
    std::printf("stroke points pen road to page: %d chunks of 8 points: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
        chunks, at(0.5), at(0.99), latencies.back());
    return synced ? 0 : 1;
}
