// Relay latency and throughput through the stand-in server on loopback: the
// server runs on a thread of its own, the participants are real meeting
// sessions. One benchmark iteration is one message from the host reaching
// every other participant; p50 and p99 of the single deliveries are
// reported in microseconds. "--busy N" keeps N more threads busy beside it.
// The participants read on the main thread with the priority the capture
// program's interface thread has while its pen session is open; the server
// raises its own thread.

#include "capture/meetings/NetworkSession.h"
#include "common/meetingrecords/NetDocumentMessages.h"
#include "outside/meetingserver/MeetingServer.h"
#include "platform/system/ThreadPriority.h"
#include "platform/system/testing/BusyThreads.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <semaphore>
#include <vector>

using namespace kavro::meetings;
using Clock = std::chrono::steady_clock;

namespace {

class CSettings : public IMeetingSettings {
public:
    explicit CSettings(uint16_t port)
        : m_port(port)
    {
    }
    void ReadInt(const std::u16string&, const std::u16string& name, int& value) override
    {
        if (name == u"HostServerPort" || name == u"JoinServerPort" || name == u"LocalServerPort")
            value = m_port;
    }
    void ReadString(const std::u16string&, const std::u16string& name, std::u16string& value) override
    {
        if (name == u"HostServer" || name == u"JoinServer")
            value = u"127.0.0.1";
        else if (name == u"Name")
            value = u"Bench";
    }
    std::u16string ReadProtectedString(const std::u16string&, const std::u16string&) override { return {}; }

private:
    uint16_t m_port;
};

class COwner : public INetworkSessionCallbackInterface {
public:
    void OnMeetingReady() override { ready = true; }
    void OnPageListDone() override { ready = true; }
    void OnConnectionLost() override { lost = true; }
    void OnSessionMessage(uint8_t type, int32_t, const uint8_t*, const uint16_t*) override
    {
        if (type == msg::kStrokePoints) {
            arrivals.push_back(Clock::now());
        }
    }
    bool ready = false;
    bool lost = false;
    std::vector<Clock::time_point> arrivals;
};

struct SMember {
    explicit SMember(uint16_t port)
        : settings(port)
        , session(&settings, nullptr)
    {
        session.SetCallback(&owner);
    }
    CSettings settings;
    COwner owner;
    CNetworkSession session;
};

bool WaitFor(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
}

// The server on its own thread and event loop, as a separate process would.
class CServerThread {
public:
    CServerThread()
    {
        std::promise<uint16_t> port;
        auto ready = port.get_future();
        m_thread.reset(QThread::create([this, &port] {
            kavro::meetingserver::CMeetingServer server({});
            server.Listen();
            port.set_value(server.Port());
            QEventLoop loop;
            m_loop = &loop;
            m_started.release();
            loop.exec();
        }));
        m_thread->start();
        m_port = ready.get();
        m_started.acquire();
    }
    ~CServerThread()
    {
        QMetaObject::invokeMethod(
            m_loop, [this] { m_loop->quit(); }, Qt::QueuedConnection);
        m_thread->wait();
    }
    uint16_t Port() const { return m_port; }

private:
    std::unique_ptr<QThread> m_thread;
    QEventLoop* m_loop = nullptr;
    std::binary_semaphore m_started { 0 };
    uint16_t m_port = 0;
};

void BM_Relay(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);

    const int participants = static_cast<int>(state.range(0));
    CServerThread server;
    std::vector<std::unique_ptr<SMember>> members;
    std::u16string error;
    members.push_back(std::make_unique<SMember>(server.Port()));
    members[0]->session.HostMeeting(error);
    if (!WaitFor([&] { return members[0]->owner.ready; })) {
        state.SkipWithError("host did not start");
        return;
    }
    for (int i = 1; i < participants; ++i) {
        members.push_back(std::make_unique<SMember>(server.Port()));
        members.back()->session.JoinMeeting(u"Bench", u"", error);
    }
    if (!WaitFor([&] { return std::all_of(members.begin(), members.end(), [](auto& m) { return m->owner.ready; }); })) {
        state.SkipWithError("participants did not join");
        return;
    }

    // A stroke chunk of 100 points: a typical busy message.
    SNetMsg58 chunk;
    chunk.objectId = 0x00010001;
    chunk.points.assign(100, { 1, 2 });
    const std::vector<uint8_t> message = chunk.Build();
    std::vector<double> latencies;
    size_t expected = 0;
    for (auto _ : state) {
        for (auto& m : members)
            m->owner.arrivals.clear();
        const auto sent = Clock::now();
        members[0]->session.SendMessage(message, true, error, true);
        expected = static_cast<size_t>(participants - 1);
        const bool all = WaitFor([&] {
            return std::all_of(members.begin() + 1, members.end(), [](auto& m) { return !m->owner.arrivals.empty(); });
        });
        if (!all) {
            state.SkipWithError("a message was lost");
            return;
        }
        for (auto it = members.begin() + 1; it != members.end(); ++it)
            latencies.push_back(
                std::chrono::duration<double, std::micro>((*it)->owner.arrivals.front() - sent).count());
    }
    std::sort(latencies.begin(), latencies.end());
    auto percentile = [&](double p) {
        return latencies.empty() ? 0.0
                                 : latencies[std::min(latencies.size() - 1, static_cast<size_t>(p * latencies.size()))];
    };
    state.counters["p50_us"] = percentile(0.50);
    state.counters["p99_us"] = percentile(0.99);
    state.counters["deliveries"] = benchmark::Counter(static_cast<double>(latencies.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.size() * expected));
    for (auto& m : members)
        m->session.Disconnect();
    members.clear();
}

} // namespace

BENCHMARK(BM_Relay)->Arg(2)->Arg(30)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    const int busy = kavro::bench::TakeBusyOption(argc, argv);
    kavro::bench::CBusyThreads load(busy);
    const kavro::EThreadPriority priority = kavro::RaiseThreadPriority();
    std::printf("participants' thread: %s\n", kavro::ThreadPriorityName(priority));
    kavro::bench::PrintLoad("at the start", busy);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kavro::bench::PrintLoad("at the end", busy);
    return 0;
}
