// A second suite program for the multi-process tests, driven only through
// the suite services:
//   suite_peer frontend         publishes itself as application 4 and answers
//                               inter-application commands: 0x1213/1 connects
//                               the asking application's slot and says so
//                               (0x1213/1 back: connected; 3 would be failed),
//                               0x1212 sends the requesting window a WM_COPYDATA
//                               text, 0x1207 withdraws and exits; a WM_COPYDATA
//                               sent to it is answered with its byte sum.
//   suite_peer log TAG COUNT    writes COUNT timing-log entries tagged TAG, each
//                               dumped at once.
#include "common/InterAppComm.h"
#include "common/SystemLog.h"
#include "platform/system/MessageEndpoint.h"
#include "platform/system/SessionHandles.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <numeric>
#include <string>

namespace {

constexpr std::uint32_t kCopyData = 0x004A;

class CQueue {
public:
    void Push(kavro::SWindowMessage&& m)
    {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(std::move(m));
        m_ready.notify_all();
    }
    bool Pop(kavro::SWindowMessage& m)
    {
        std::unique_lock lock(m_mutex);
        if (!m_ready.wait_for(lock, std::chrono::seconds(60), [&] { return !m_messages.empty(); }))
            return false;
        m = std::move(m_messages.front());
        m_messages.pop_front();
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<kavro::SWindowMessage> m_messages;
};

int RunFrontEnd()
{
    auto& comm = CInterAppComm::Instance();
    if (comm.Register(kAppPelsor))
        return 3; // another copy runs
    CQueue queue;
    std::uint32_t window = kavro::CSessionHandles::Allocate();
    bool started = kavro::CMessageEndpoint::Instance().Start([&](kavro::SWindowMessage&& m, kavro::MessageReply reply) {
        if (m.hwnd != window)
            return false;
        if (reply) {
            // The window procedure of a sent WM_COPYDATA: answer at once.
            std::int64_t sum = std::accumulate(m.data.begin(), m.data.end(), std::int64_t(0));
            reply(m.message == kCopyData ? sum : 0);
            return true;
        }
        queue.Push(std::move(m));
        return true;
    });
    if (!started || window == 0)
        return 4;
    comm.SetWindow(window);
    const std::uint32_t interApp = GetInterAppMessage();
    kavro::SWindowMessage m;
    while (queue.Pop(m)) {
        if (m.message != interApp)
            continue;
        std::uint32_t command = static_cast<std::uint32_t>(m.wParam >> 16) & 0xFFFF;
        std::uint32_t argument = static_cast<std::uint32_t>(m.wParam) & 0xFFFF;
        if (command == kCmdDeviceHandOver && argument == 1) {
            comm.PostToApp(static_cast<std::int32_t>(m.lParam), MakeInterAppWParam(kCmdDeviceHandOver, 1),
                static_cast<std::int32_t>(m.lParam));
        } else if (command == kCmdOpenDeviceSettings) {
            std::string text = "settings page " + std::to_string(argument);
            kavro::SWindowMessage copy;
            copy.hwnd = static_cast<std::uint32_t>(m.lParam);
            copy.message = kCopyData;
            copy.wParam = window;
            copy.hasData = true;
            copy.dataTag = kCmdOpenDeviceSettings;
            copy.data.assign(text.begin(), text.end());
            kavro::SendRemoteMessage(copy);
        } else if (command == kCmdCloseOlderCompanion) {
            comm.Unregister();
            kavro::CMessageEndpoint::Instance().Stop();
            return 0;
        }
    }
    return 5; // nobody told it to close
}

int RunLog(const char* tag, int count)
{
    if (!CSystemLog::Init(CSystemLog::kDefaultSizeKB))
        return 6;
    for (int i = 0; i < count; ++i)
        if (!SystemLogWrite(tag, "Event", std::to_string(i).c_str(), true))
            return 7;
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "frontend")
        return RunFrontEnd();
    if (mode == "log" && argc == 4)
        return RunLog(argv[2], std::atoi(argv[3]));
    return 2;
}
