#include "platform/system/InterfaceThreadPost.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <deque>
#include <mutex>

namespace kavro {

namespace {

    struct SPostedWork {
        std::mutex lock;
        std::deque<std::function<void()>> queue;
    };

    SPostedWork& Posted()
    {
        static SPostedWork posted;
        return posted;
    }

    void RunPostedWork()
    {
        SPostedWork& posted = Posted();
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard lock(posted.lock);
                if (posted.queue.empty())
                    return;
                work = std::move(posted.queue.front());
                posted.queue.pop_front();
            }
            work();
        }
    }

} // namespace

bool PostToInterfaceThread(std::function<void()> work)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || !work)
        return false;
    SPostedWork& posted = Posted();
    std::lock_guard lock(posted.lock);
    posted.queue.push_back(std::move(work));
    // Nothing captured. The call is made under the lock the interface thread takes first when it
    // runs it, so the call object made here and freed there is handed over under a lock a thread
    // checker sees, not only under Qt's own.
    QMetaObject::invokeMethod(
        application, [] { RunPostedWork(); }, Qt::QueuedConnection);
    return true;
}

} // namespace kavro
