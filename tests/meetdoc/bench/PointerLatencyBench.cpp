// Timing program: a participant moves its pointer in its page view; the other participant's
// page view, in another document that meets it through the stand-in server on loopback, shows
// the arrow at the new place. Each move is timed from the mouse message in the first view to
// the arrow's colour in a picture of the second view (the picture's own drawing included).
// Usage: meetdoc_pointer_bench [moves (default 1000)]

#include "DocMeetingSupport.h"
#include "capture/document/DocumentMeeting.h"
#include "platform/system/testing/BenchClock.h"

#include "capture/view/WB2View.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace kavro::meetings;
using namespace kavro::meetings::road;
using Clock = std::chrono::steady_clock;

namespace {

using kavro::bench::Ms;

// Creates a view of fixed size for the document. Pending events are processed after the resize and
// before LayOutInClient, so the layout runs once the widget has handled them. The caller owns the
// view and ends it with DestroyWindow.
std::unique_ptr<CWB2View> ShowView(CWBDoc& doc)
{
    auto view = std::make_unique<CWB2View>(&doc);
    view->CreateView(nullptr, CRect(0, 0, 808, 608));
    view->GetWidget()->resize(808, 608);
    QCoreApplication::processEvents();
    view->LayOutInClient();
    return view;
}

// Compares channel by channel because the two formats order them differently: a colourRef has red
// in its low byte, so 0x0000FF is pure red, while QRgb has blue there. Each channel may differ by
// up to 8.
bool IsColour(QRgb pixel, uint32_t colourRef)
{
    const auto near = [](int a, int b) { return std::abs(a - b) <= 8; };
    return near(qRed(pixel), colourRef & 0xFF) && near(qGreen(pixel), (colourRef >> 8) & 0xFF)
        && near(qBlue(pixel), (colourRef >> 16) & 0xFF);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // At least 10 moves are made; text that isn't a number reads as 0 and so also gives 10.
    const int moves = argc > 1 ? std::max(10, std::atoi(argv[1])) : 1000;
    CRelliumProcess server;
    if (!server.Start()) {
        std::fprintf(stderr, "Rellium did not start\n");
        return 1;
    }
    SDocParticipant host(server.port, u"Host");
    host.settings.Set(u"Name", u"Pointers");
    CString error;
    if (!host.doc->Meeting().HostMeeting(error) || !WaitFor([&] { return host.doc->Meeting().IsUploadFinished(); })) {
        std::fprintf(stderr, "hosting failed\n");
        return 1;
    }
    SDocParticipant guest(server.port, u"Guest");
    // Joining is complete for this program once the guest knows the host's id.
    if (!guest.doc->Meeting().JoinMeeting(u"Pointers", CString(), error)
        || !WaitFor([&] { return guest.doc->Meeting().GetParticipants().HostId().has_value(); })) {
        std::fprintf(stderr, "joining failed\n");
        return 1;
    }
    auto hostView = ShowView(*host.doc);
    auto guestView = ShowView(*guest.doc);
    hostView->SelectTool(CWB2View::kPointer);
    // Taken from the host's user id, since it is the host's arrow that is looked for in the
    // guest's picture.
    const uint32_t colour = CMeetingParticipants::Colour(host.doc->GetUserId());
    // Uses the Win32 mouse messages: 0x0201 is left button down, 0x0200 a move and 0x0202 button
    // up. The button flag 0x0001 is set for all but the release.
    const auto mouse = [&](UINT message, int x, int y) {
        hostView->SendMessage(message, message == 0x0202 ? 0 : 0x0001, MAKELPARAM(x, y));
    };

    // The button stays down through all the moves and is released after the loop.
    mouse(0x0201, 250, 100);
    std::vector<double> latencies;
    latencies.reserve(static_cast<size_t>(moves));
    int lost = 0;
    for (int i = 0; i < moves; ++i) {
        // Back and forth over the page, far enough that the arrow never overlaps its last place.
        const int x = 300 + (i % 2) * 300 + (i % 7) * 10;
        // The first places are 300,150, then 610,210, then 320,270. x stays within 300 to 660 and
        // y within 150 to 390, inside the 808 by 608 view.
        const int y = 150 + (i % 5) * 60;
        const auto sent = Clock::now();
        mouse(0x0200, x, y);
        // The host's page position is mapped through the guest's view, because that is the view
        // whose picture is sampled.
        const POINT tip = guestView->MapPageToClient(hostView->GetPointerPosition());
        const bool shown = WaitFor(
            [&] {
                // The position is compared first, so a picture is drawn only after the move has
                // reached the guest's document. The pixel 20 to the left of the tip must then have
                // the host's colour.
                const auto& pointers = guest.doc->Meeting().GetPointers();
                const auto it = pointers.find(host.doc->GetUserId());
                if (it == pointers.end() || it->second.x != hostView->GetPointerPosition().x
                    || it->second.y != hostView->GetPointerPosition().y)
                    return false;
                return IsColour(guestView->GetWidget()->grab().toImage().pixel(tip.x - 20, tip.y), colour);
            },
            10000);
        if (!shown) {
            if (std::getenv("KAVRO_BENCH_DEBUG")) {
                const auto& pointers = guest.doc->Meeting().GetPointers();
                const auto it = pointers.find(host.doc->GetUserId());
                const QRgb p = guestView->GetWidget()->grab().toImage().pixel(tip.x - 20, tip.y);
                std::fprintf(stderr, "move %d to %d,%d (page %d,%d): guest has %d,%d; pixel %08x at %d,%d\n", i, x, y,
                    hostView->GetPointerPosition().x, hostView->GetPointerPosition().y,
                    it == pointers.end() ? -9 : it->second.x, it == pointers.end() ? -9 : it->second.y, p, tip.x - 20,
                    tip.y);
            }
            // A lost move adds no latency, so the percentiles cover only the moves that were seen,
            // but it makes the exit code 1.
            ++lost;
            continue;
        }
        latencies.push_back(Ms(Clock::now() - sent));
    }
    mouse(0x0202, 250, 100);
    // The percentile look-up and back() below need at least one entry.
    if (latencies.empty()) {
        std::fprintf(stderr, "no pointer move arrived\n");
        return 1;
    }
    std::sort(latencies.begin(), latencies.end());
    // The index is cut to a whole number: with 1000 latencies, p99 is 0.99 * 999 = 989.01, so
    // entry 989, and p50 is entry 499.
    const auto at = [&](double q) { return latencies[static_cast<size_t>(q * (latencies.size() - 1))]; };
    std::printf("pointer move to the other page view: %zu moves: p50 %.2f ms, p99 %.2f ms, max %.2f ms; %d lost\n",
        latencies.size(), at(0.5), at(0.99), latencies.back(), lost);
    guestView->DestroyWindow();
    hostView->DestroyWindow();
    return lost == 0 ? 0 : 1;
}
