// Relay latency and throughput through the stand-in server on loopback: the
// server runs on a thread of its own, the participants are real meeting
// sessions. One benchmark iteration is one message from the host reaching
// every other participant; p50 and p99 of the single deliveries are
// reported in microseconds, and the p99 of the last delivery of each
// message. "--busy N" keeps N more threads busy beside it.
// The receiving participants read either all on one thread or each on a
// thread of its own, as each participant's own program would; both ways run
// in the same pass. Their threads have the priority the capture program's
// interface thread has while its pen session is open; the server's thread
// runs as the server program runs its own (real-time where allowed).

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
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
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
    explicit COwner(std::function<void()> arrived)
        : m_arrived(std::move(arrived))
    {
    }
    void OnMeetingReady() override { ready = true; }
    void OnPageListDone() override { ready = true; }
    void OnConnectionLost() override { lost = true; }
    void OnSessionMessage(uint8_t type, int32_t, const uint8_t*, const uint16_t*) override
    {
        if (type != msg::kStrokePoints || arrival.load(std::memory_order_relaxed) != 0)
            return;
        arrival.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
        if (m_arrived)
            m_arrived();
    }
    std::atomic<bool> ready = false;
    std::atomic<bool> lost = false;
    // The first stroke message's arrival since the last clear (0: none yet).
    std::atomic<Clock::rep> arrival = 0;

private:
    std::function<void()> m_arrived;
};

struct SMember {
    SMember(uint16_t port, std::function<void()> arrived)
        : settings(port)
        , owner(std::move(arrived))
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

// A thread with an event loop of its own, as a separate process would have: the server on
// one, the receiving participants on others. Raised like the thread it stands for.
class CLoopThread {
public:
    // name: the thread's name in a scheduler trace.
    explicit CLoopThread(const char* name)
    {
        m_thread.reset(QThread::create([this] {
            kavro::RaiseThreadPriority();
            QEventLoop loop;
            m_loop = &loop;
            m_started.release();
            loop.exec();
            m_finish();
        }));
        m_thread->setObjectName(QString::fromLatin1(name));
        m_thread->start();
        m_started.acquire();
    }
    ~CLoopThread()
    {
        QMetaObject::invokeMethod(
            m_loop, [this] { m_loop->quit(); }, Qt::QueuedConnection);
        m_thread->wait();
    }
    // Runs `work` on the thread and waits for it.
    void Run(const std::function<void()>& work)
    {
        QMetaObject::invokeMethod(m_loop, work, Qt::BlockingQueuedConnection);
    }
    // Runs on the thread after its loop ended.
    void OnFinish(std::function<void()> finish) { m_finish = std::move(finish); }

private:
    std::unique_ptr<QThread> m_thread;
    QEventLoop* m_loop = nullptr;
    std::binary_semaphore m_started { 0 };
    std::function<void()> m_finish = [] {};
};

// The server on a thread and event loop of its own, as a separate process would.
class CServerThread {
public:
    CServerThread()
    {
        m_loop.Run([this] {
            // As the server program raises the thread it relays on (KAVRO_REALTIME=0: raised
            // like the participants, for comparison).
            kavro::RaiseBurstThreadPriority();
            m_server = std::make_unique<kavro::meetingserver::CMeetingServer>(kavro::meetingserver::SServerOptions {});
            m_server->Listen();
        });
        m_loop.OnFinish([this] { m_server.reset(); });
    }
    uint16_t Port() const { return m_server->Port(); }

private:
    std::unique_ptr<kavro::meetingserver::CMeetingServer> m_server;
    CLoopThread m_loop { "relay-server" };
};

// Arguments: the participants, the host included; the threads the others read on (1: all
// on one thread, as one program with every session would; participants - 1: each on its
// own, as each participant's own program does).
void BM_Relay(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);

    const int participants = static_cast<int>(state.range(0));
    const int readerThreads = std::max<int>(1, static_cast<int>(state.range(1)));
    CServerThread server;
    std::vector<std::unique_ptr<CLoopThread>> readers;
    for (int i = 0; i < readerThreads; ++i)
        readers.push_back(std::make_unique<CLoopThread>("relay-reader"));

    std::atomic<int> waiting = 0;
    std::binary_semaphore allArrived { 0 };
    auto arrived = [&] {
        if (waiting.fetch_sub(1, std::memory_order_acq_rel) == 1)
            allArrived.release();
    };
    std::vector<std::unique_ptr<SMember>> members;
    auto readerOf = [&](size_t member) -> CLoopThread& { return *readers[(member - 1) % readers.size()]; };
    // Each session goes on the thread it was made on.
    struct SLeave {
        std::function<void()> leave;
        ~SLeave() { leave(); }
    } leave { [&] {
        for (size_t i = 1; i < members.size(); ++i)
            if (members[i])
                readerOf(i).Run([&, i] {
                    members[i]->session.Disconnect();
                    members[i].reset();
                });
        if (!members.empty())
            members[0]->session.Disconnect();
        members.clear();
    } };
    std::u16string error;
    members.push_back(std::make_unique<SMember>(server.Port(), nullptr));
    members[0]->session.HostMeeting(error);
    if (!WaitFor([&] { return members[0]->owner.ready.load(); })) {
        state.SkipWithError("host did not start");
        return;
    }
    members.resize(static_cast<size_t>(participants));
    for (size_t i = 1; i < members.size(); ++i)
        readerOf(i).Run([&, i] {
            members[i] = std::make_unique<SMember>(server.Port(), arrived);
            std::u16string joinError;
            members[i]->session.JoinMeeting(u"Bench", u"", joinError);
        });
    if (!WaitFor([&] {
            return std::all_of(members.begin(), members.end(), [](auto& m) { return m->owner.ready.load(); });
        })) {
        state.SkipWithError("participants did not join");
        return;
    }

    // A stroke chunk of 100 points: a typical busy message.
    SNetMsg58 chunk;
    chunk.objectId = 0x00010001;
    chunk.points.assign(100, { 1, 2 });
    const std::vector<uint8_t> message = chunk.Build();
    std::vector<double> latencies;
    std::vector<double> lastOfEach;
    const size_t expected = static_cast<size_t>(participants - 1);
    kavro::bench::CWakeupFloor floor(5, false);
    for (auto _ : state) {
        for (auto& m : members)
            m->owner.arrival.store(0, std::memory_order_relaxed);
        waiting.store(static_cast<int>(expected), std::memory_order_release);
        const auto sent = Clock::now();
        members[0]->session.SendMessage(message, true, error, true);
        if (!allArrived.try_acquire_for(std::chrono::seconds(30))) {
            state.SkipWithError("a message was lost");
            return;
        }
        // Whatever came for the host meanwhile.
        QCoreApplication::processEvents();
        double last = 0;
        for (auto it = members.begin() + 1; it != members.end(); ++it) {
            const Clock::time_point at { Clock::duration((*it)->owner.arrival.load(std::memory_order_acquire)) };
            latencies.push_back(std::chrono::duration<double, std::micro>(at - sent).count());
            last = std::max(last, latencies.back());
        }
        lastOfEach.push_back(last);
    }
    auto percentile = [](std::vector<double>& values, double p) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[std::min(values.size() - 1, static_cast<size_t>(p * values.size()))];
    };
    state.counters["p50_us"] = percentile(latencies, 0.50);
    state.counters["p99_us"] = percentile(latencies, 0.99);
    // The message's last delivery: when every participant has it.
    state.counters["last_p99_us"] = percentile(lastOfEach, 0.99);
    state.counters["deliveries"] = benchmark::Counter(static_cast<double>(latencies.size()));
    // A bare thread of the participants' priority woken every 5 ms meanwhile: how late the machine
    // itself wakes one, and the p99 against that.
    const double floorP99 = floor.LateUs(0.99);
    state.counters["floor_p99_us"] = floorP99;
    if (floorP99 > 0)
        state.counters["p99_x_floor"] = state.counters["p99_us"] / floorP99;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.size() * expected));
}

} // namespace

BENCHMARK(BM_Relay)
    ->ArgNames({ "participants", "reader_threads" })
    ->Args({ 2, 1 })
    ->Args({ 30, 1 })
    ->Args({ 30, 29 })
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    const int busy = kavro::bench::TakeBusyOption(argc, argv);
    kavro::bench::CBusyThreads load(busy);
    const kavro::EThreadPriority priority = kavro::RaiseThreadPriority();
    std::printf("participants' threads: %s\n", kavro::ThreadPriorityName(priority));
    kavro::bench::PrintLoad("at the start", busy);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kavro::bench::PrintLoad("at the end", busy);
    return 0;
}
