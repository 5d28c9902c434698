// A stand-in for the capture program on the pen road: publishes a main
// window as application 3, writes every pen message it receives to a file
// (one "wParam lParam" line each) and, after a delay, creates the ready event
// the front end waits for. It records its own arguments in the same file.
//
// Environment: KAVRO_STANDIN_LOG (the file), KAVRO_STANDIN_READY_MS (delay
// before the ready event, default 0), KAVRO_STANDIN_LIFETIME_MS (default 60000).

#include "common/InterAppComm.h"
#include "platform/system/MessageEndpoint.h"
#include "platform/system/NamedEvent.h"
#include "platform/system/SessionAtoms.h"
#include "platform/system/SessionHandles.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

int main(int argc, char** argv)
{
    const char* logPath = std::getenv("KAVRO_STANDIN_LOG");
    if (!logPath)
        return 2;
    const int readyMs = std::getenv("KAVRO_STANDIN_READY_MS") ? std::atoi(std::getenv("KAVRO_STANDIN_READY_MS")) : 0;
    const int lifetimeMs
        = std::getenv("KAVRO_STANDIN_LIFETIME_MS") ? std::atoi(std::getenv("KAVRO_STANDIN_LIFETIME_MS")) : 60000;

    std::mutex lock;
    std::ofstream log(logPath, std::ios::app);
    log << "args";
    for (int i = 1; i < argc; ++i)
        log << ' ' << argv[i];
    log << std::endl;

    const std::uint32_t penMessage = kavro::CSessionAtoms::Add(u"KavroMouseMessage23c_8x");
    kavro::CMessageEndpoint::Instance().Start([&](kavro::SWindowMessage&& m, kavro::MessageReply reply) {
        if (m.message == penMessage) {
            std::lock_guard guard(lock);
            log << m.wParam << ' ' << m.lParam << std::endl;
        }
        if (reply)
            reply(1);
        return true;
    });
    if (CInterAppComm::Instance().Register(kAppTavrin))
        return 3;
    CInterAppComm::Instance().SetWindow(kavro::CSessionHandles::Allocate());

    std::this_thread::sleep_for(std::chrono::milliseconds(readyMs));
    auto ready = kavro::CNamedEvent::Create("Global\\Tavrin-ReadyEvent", false, false);
    {
        std::lock_guard guard(lock);
        log << "ready" << std::endl;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(lifetimeMs));
    CInterAppComm::Instance().Unregister();
    kavro::CMessageEndpoint::Instance().Stop();
    return 0;
}
