#include "platform/net/ThreadTimer.h"

#include <QTimer>

#include <map>
#include <memory>

namespace kavro::net {

namespace {

    struct STimerTable {
        std::map<unsigned, std::unique_ptr<QTimer>> timers;
        unsigned nextId = 1;
    };

    // One table per thread: timers live on the thread that set them.
    STimerTable& Table()
    {
        thread_local STimerTable table;
        return table;
    }

} // namespace

unsigned SetThreadTimer(unsigned milliseconds, TimerProc proc)
{
    STimerTable& table = Table();
    unsigned id = table.nextId++;
    if (table.nextId == 0)
        table.nextId = 1;
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(static_cast<int>(milliseconds));
    QObject::connect(timer.get(), &QTimer::timeout, [id, proc = std::move(proc)] {
        // Copy: the procedure may kill its own timer, destroying this lambda.
        TimerProc run = proc;
        run(id);
    });
    timer->start();
    table.timers.emplace(id, std::move(timer));
    return id;
}

bool KillThreadTimer(unsigned timerId)
{
    STimerTable& table = Table();
    auto it = table.timers.find(timerId);
    if (it == table.timers.end())
        return false;
    it->second->stop();
    // Deleted from the event loop: the timer may be in its own timeout now.
    it->second.release()->deleteLater();
    table.timers.erase(it);
    return true;
}

} // namespace kavro::net
