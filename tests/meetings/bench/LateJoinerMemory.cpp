// A late joiner of a meeting whose history fills the server's 64 MiB: the stand-in server runs
// as its own process, a host fills the history with document messages, then a participant
// joins and reads all of it. Prints the history's size, the server's resident memory before the
// host's messages, with the history, and at its peak while the joiner was served, and the
// growth against the history (aim: at most 2 x). Reports, does not judge.
//   bench_LateJoinerMemory [megabytes of history, default 60]

#include "capture/meetings/tests/RelliumProcess.h"
#include "outside/meetingserver/tests/ServerTestClient.h"
#include "platform/system/testing/BusyThreads.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace kavro::meetingserver::test;
namespace msg = kavro::meetings::msg;

namespace {

// A field of /proc/<pid>/status in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
long StatusKb(qint64 pid, const std::string& field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    return -1;
}

// A document message the server keeps for late joiners.
Bytes DocumentMessage(size_t size, uint32_t serial)
{
    Bytes m(size, uint8_t(serial));
    m[0] = 16;
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const size_t megabytes = argc > 1 && std::atoi(argv[1]) > 0 ? size_t(std::atoi(argv[1])) : 60;
    constexpr size_t kMessageBytes = 8000;
    const size_t count = megabytes * 1000000 / kMessageBytes;
    std::printf("late joiner of %zu messages of %zu bytes (%.1f MB) (load %s)\n", count, kMessageBytes,
        double(count * kMessageBytes) / 1e6, kavro::bench::MachineLoad().c_str());

    kavro::meetings::testing::CRelliumProcess server;
    if (!server.Start()) {
        std::printf("the server did not start\n");
        return 1;
    }
    const qint64 pid = server.Process().processId();
    CTestClient host(server.port);
    host.Send(HostMessage(u"m"));
    host.Send(UserInfoMessage(u"host"));
    host.Send({ msg::kParticipantReady });
    // The server's answer to a list request comes after every message before it.
    const auto roundTrip = [&host] {
        const size_t lists = host.Count(msg::kMeetingList);
        host.Send({ msg::kListMeetings });
        return WaitUntil([&] { return host.Count(msg::kMeetingList) > lists; }, 120000);
    };
    if (!roundTrip()) {
        std::printf("the host was not taken\n");
        return 1;
    }
    const long before = StatusKb(pid, "VmRSS");

    for (size_t i = 0; i < count; ++i)
        host.Send(DocumentMessage(kMessageBytes, uint32_t(i)));
    if (!roundTrip()) {
        std::printf("the server did not take the history\n");
        return 1;
    }
    const long withHistory = StatusKb(pid, "VmRSS");

    const auto start = std::chrono::steady_clock::now();
    CTestClient guest(server.port);
    guest.Send(JoinMessage(u"m"));
    guest.Send(UserInfoMessage(u"guest"));
    guest.Send({ msg::kParticipantReady });
    if (!WaitUntil([&] { return guest.Got(msg::kMeetingConnected); }, 120000)) {
        std::printf("the joiner did not get the whole history\n");
        return 1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long peak = StatusKb(pid, "VmHWM");
    const size_t received = guest.Count(16);

    const double historyMb = double(count * kMessageBytes) / 1e6;
    const double growthMb = double(peak - before) * 1024 / 1e6;
    std::printf("joiner received %zu of %zu messages in %.2f s\n", received, count, seconds);
    std::printf("server memory: %.1f MB before, %.1f MB with the history, %.1f MB at its peak\n",
        double(before) * 1024 / 1e6, double(withHistory) * 1024 / 1e6, double(peak) * 1024 / 1e6);
    std::printf("growth at the peak %.1f MB: %.2f x the history (aim 2 x) (load after %s)\n", growthMb,
        growthMb / historyMb, kavro::bench::MachineLoad().c_str());
    return received == count ? 0 : 1;
}
