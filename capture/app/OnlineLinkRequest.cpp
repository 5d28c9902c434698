#include "capture/app/OnlineLinkRequest.h"

#include "platform/system/BackgroundCall.h"
#include "platform/system/ThreadCallQueue.h"

#include <QApplication>
#include <QProgressDialog>

namespace {

// Long enough that a quick read shows no window at all; the busy cursor shows at once.
constexpr int kProgressDelayMs = 500;

} // namespace

COnlineLinkRequest::COnlineLinkRequest()
    : m_calls(std::make_unique<kavro::CThreadCallQueue>())
    , m_read(std::make_unique<kavro::CBackgroundCall<bool>>(
          [calls = m_calls.get()](std::function<void()> call) { calls->Post(std::move(call)); }))
{
}

COnlineLinkRequest::~COnlineLinkRequest()
{
    // The read ends, and is waited for, before the queue it would post to goes.
    m_read.reset();
    EndWait();
}

void COnlineLinkRequest::Request(std::function<void()> then, QWidget* owner)
{
    if (!COnlineLinks::Instance().NeedsDownload() && !IsWaiting()) {
        then();
        return;
    }
    m_waiting.push_back(std::move(then));
    if (IsWaiting())
        return;
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        m_busyCursor = true;
        // Not modal: the person may go on working, or give up the wait.
        m_progress = new QProgressDialog(QObject::tr("Reading the program's online links..."), QObject::tr("Cancel"), 0,
            0, owner ? owner : QApplication::activeWindow());
        m_progress->setWindowTitle(QObject::tr("Online Links"));
        m_progress->setWindowModality(Qt::NonModal);
        m_progress->setMinimumDuration(kProgressDelayMs);
        m_progress->setValue(0);
        QObject::connect(m_progress.data(), &QProgressDialog::canceled, m_progress.data(), [this] { Cancel(); });
    }
    m_read->Start(
        [](const kavro::CHelperCancel& cancel) {
            COnlineLinks::Instance().EnsureDownloaded(&cancel);
            return COnlineLinks::Instance().IsDownloaded();
        },
        // A failed read is quiet: the links fall back to the OEM library's and the program's own.
        [this](bool) {
            EndWait();
            RunWaiting();
        });
}

void COnlineLinkRequest::RunWaiting()
{
    // What runs may ask again: it waits for a read of its own.
    std::vector<std::function<void()>> waiting;
    waiting.swap(m_waiting);
    for (std::function<void()>& then : waiting)
        then();
}

void COnlineLinkRequest::Cancel()
{
    m_read->Cancel();
    m_waiting.clear();
    EndWait();
}

bool COnlineLinkRequest::IsWaiting() const { return m_read->IsRunning(); }

void COnlineLinkRequest::EndWait()
{
    if (m_progress) {
        // Its own button may have called: it goes once that signal is done, and until then it
        // is hidden, its timer that would show it stopped, so it takes no focus.
        m_progress->disconnect();
        m_progress->cancel();
        m_progress->hide();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    if (m_busyCursor) {
        QApplication::restoreOverrideCursor();
        m_busyCursor = false;
    }
}

void OpenOnlineLink(COnlineLinkRequest& request, CString (COnlineLinks::*link)(), QWidget* owner)
{
    request.Request([link] { OpenWithShell((COnlineLinks::Instance().*link)()); }, owner);
}
