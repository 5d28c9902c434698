#include "capture/app/MailHandOver.h"

#include "capture/app/MailHandler.h"
#include "capture/app/MailJob.h"

#include <QProcess>
#include <QProgressDialog>
#include <QTimer>

CMailHandOver* CMailHandOver::Start(std::unique_ptr<CMailJob> job, QWidget* window, std::function<void(EOutcome)> done)
{
    auto* handOver = new CMailHandOver(std::move(job), std::move(done));
    // It goes with the window it works for; a hand-over still running then is ended.
    if (window)
        handOver->setParent(window);
    handOver->Begin(window);
    return handOver;
}

CMailHandOver::CMailHandOver(std::unique_ptr<CMailJob> job, std::function<void(EOutcome)> done)
    : m_job(std::move(job))
    , m_done(std::move(done))
{
}

CMailHandOver::~CMailHandOver()
{
    if (m_progress)
        delete m_progress.data();
}

void CMailHandOver::Begin(QWidget* window)
{
    m_process = CMailHandler::Start(
        m_job->recipient, m_job->subject, m_job->noteText.left(CMailJob::kMaxNoteLength), m_job->attachments, this);
    if (!m_process) {
        // Told later, as every outcome is.
        QTimer::singleShot(0, this, [this] { Finish(EOutcome::Failed); });
        return;
    }
    connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        Finish(status == QProcess::NormalExit && code == 0 ? EOutcome::HandedOver : EOutcome::Failed);
        deleteLater();
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        Finish(EOutcome::Failed);
        deleteLater();
    });
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    connect(m_settle, &QTimer::timeout, this, [this] { Finish(EOutcome::HandedOver); });
    m_settle->start(kSettleMs);
    if (window) {
        m_progress = new QProgressDialog(
            QObject::tr("Handing the mail to the mail program..."), QObject::tr("Cancel"), 0, 0, window);
        m_progress->setWindowTitle(QObject::tr("Send"));
        m_progress->setWindowModality(Qt::WindowModal);
        m_progress->setMinimumDuration(kProgressDelayMs);
        m_progress->setValue(0);
        connect(m_progress.data(), &QProgressDialog::canceled, this, &CMailHandOver::Cancel);
    }
}

void CMailHandOver::Cancel()
{
    if (m_finished)
        return;
    if (m_process)
        m_process->kill();
    Finish(EOutcome::Cancelled);
}

void CMailHandOver::Finish(EOutcome outcome)
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_settle)
        m_settle->stop();
    if (m_progress) {
        m_progress->disconnect(this);
        // Hidden and its wait to show itself stopped now: the deletion waits for the event loop,
        // and the failure's message box runs one of its own, over which it would come up.
        m_progress->reset();
        m_progress->hide();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    // A mail program that may read the attachments keeps them until the program ends.
    m_job->MarkHandedOver(outcome != EOutcome::Failed);
    m_job.reset();
    if (m_done)
        m_done(outcome);
    if (!m_process || m_process->state() == QProcess::NotRunning)
        deleteLater();
}
