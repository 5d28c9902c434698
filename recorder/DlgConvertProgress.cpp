/*
 * Runs one movie conversion as a background job and shows its progress in a modal box. The job
 * never touches the dialog directly: it posts calls to m_calls, and those set the bar and record
 * the outcome. The cancel flag and the last percentage live in a shared block that the job holds
 * as well. Run returns only after a result is recorded, and the destructor waits for a job that is
 * still running.
 */
#include "recorder/DlgConvertProgress.h"

#include "recorder/MovieExport.h"
#include "recorder/RecorderStrings.h"

#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

using namespace kavro::recorder;

CDlgConvertProgress::CDlgConvertProgress(
    const QString& source, const QString& target, const kavro::media::SMovieKind& kind, QWidget* parent)
    : QProgressDialog(parent)
    , m_source(source)
    , m_target(target)
    , m_kind(kind)
    , m_shared(std::make_shared<SShared>())
    , m_calls(std::make_unique<kavro::CThreadCallQueue>())
{
    setObjectName(QStringLiteral("ConvertProgress"));
    setWindowTitle(RecorderText(kStrAppName));
    setLabelText(RecorderText(1009).arg(QFileInfo(target).fileName()));
    setRange(0, 100);
    setValue(0);
    setMinimumDuration(0);
    // Left on, these two would let the progress box reset and hide itself at its maximum; here
    // OnFinished alone ends the box.
    setAutoClose(false);
    setAutoReset(false);
    setWindowModality(Qt::ApplicationModal);
    // Above the recorder window, which may stay on top of everything.
    if (parent && (parent->window()->windowFlags() & Qt::WindowStaysOnTopHint))
        setWindowFlag(Qt::WindowStaysOnTopHint);
    // Only raises the flag; the conversion polls it and ends by itself.
    connect(this, &QProgressDialog::canceled, this, [this] { m_shared->cancel = true; });
}

CDlgConvertProgress::~CDlgConvertProgress() { StopAndWait(); }

void CDlgConvertProgress::StopAndWait()
{
    // The flag has to be raised before the wait, or the wait would last for the whole conversion.
    // Clearing the handle makes a second call do nothing.
    if (!m_job.IsValid())
        return;
    m_shared->cancel = true;
    m_job.Wait();
    m_job = {};
}

CDlgConvertProgress::EOutcome CDlgConvertProgress::Run()
{
    // The job starts once the box's own loop runs, so that everything it reports comes through it.
    QTimer::singleShot(0, this, [this] {
        if (m_finished || m_job.IsValid())
            return;
        // Cancel was pressed before the job was submitted, so nothing is converted and no target
        // is written.
        if (m_shared->cancel) {
            OnFinished(false, true, QString());
            return;
        }
        auto* calls = m_calls.get();
        m_job = kavro::CJobSystem::Shared().Submit(kavro::EJobKind::kExport,
            [shared = m_shared, calls, source = m_source, target = m_target, kind = m_kind, this](
                const kavro::CJobControl&) {
                SConversionControl control;
                control.cancel = &shared->cancel;
                control.progress = [shared, calls, this](double done) {
                    const int percent = int(done * 100.0);
                    // The exchange lets only a changed percentage through: shares of 0.421 and
                    // 0.428 both give 42 and post once.
                    if (shared->percent.exchange(percent) != percent)
                        calls->Post([this, percent] {
                            // The bar stops at 99 until OnFinished reports success, because the
                            // file still has to be closed and renamed after the last picture.
                            if (!m_finished)
                                setValue(std::min(percent, 99));
                        });
                };
                QString error;
                bool cancelled = false;
                const bool ok = ConvertMovie(source, target, kind, &error, control, &cancelled);
                calls->Post([this, ok, cancelled, error] { OnFinished(ok, cancelled, error); });
            });
    });
    RunModal(*this);
    // Cancel (or a close) ended the loop while the job may still run: it stops at its next
    // picture; what it posted last says how it ended.
    if (!m_finished) {
        // Once the wait is over the job has posted its result, so running the queue delivers it
        // here. A conversion that completed before it saw the flag therefore still counts as Done.
        StopAndWait();
        m_calls->RunPending();
        if (!m_finished)
            OnFinished(false, true, QString());
    }
    m_job = {};
    return m_outcome;
}

void CDlgConvertProgress::OnFinished(bool ok, bool cancelled, const QString& error)
{
    // The first result stands; later calls change nothing.
    if (m_finished)
        return;
    m_finished = true;
    m_outcome = ok ? EOutcome::Done : cancelled ? EOutcome::Cancelled : EOutcome::Failed;
    m_error = error;
    if (ok)
        setValue(100);
    // Ends the modal loop that Run is waiting in.
    done(ok ? Accepted : Rejected);
}
