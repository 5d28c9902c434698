#pragma once
// CDlgConvertProgress: saving a recording as another kind (AVI, Windows Movie, Flash) takes as
// long as decoding and encoding the whole movie, so it runs as an export job of the program's
// job system while this box shows how far it has come and offers Cancel. The program's window
// stays responsive meanwhile (it repaints, a meeting goes on); the box is modal so the recording
// is not changed under the conversion.

#include "platform/media/MovieWriter.h"
#include "platform/system/JobSystem.h"
#include "platform/system/ThreadCallQueue.h"

#include <QProgressDialog>
#include <QString>

#include <atomic>
#include <memory>

class CDlgConvertProgress : public QProgressDialog {
    Q_OBJECT
public:
    enum class EOutcome { Done, Failed, Cancelled };

    CDlgConvertProgress(
        const QString& source, const QString& target, const kavro::media::SMovieKind& kind, QWidget* parent = nullptr);
    // A conversion still running is stopped and waited for.
    ~CDlgConvertProgress() override;

    // Converts while the box shows (through the library's modal runner); returns how it ended.
    EOutcome Run();
    const QString& Error() const { return m_error; }

private:
    struct SShared {
        std::atomic<bool> cancel { false };
        std::atomic<int> percent { -1 }; // the last share posted, to post each percent once
    };
    void OnFinished(bool ok, bool cancelled, const QString& error);
    void StopAndWait();

    QString m_source;
    QString m_target;
    kavro::media::SMovieKind m_kind;
    std::shared_ptr<SShared> m_shared;
    // Declared before the job: a job's posts must find the queue standing until it is waited for.
    std::unique_ptr<kavro::CThreadCallQueue> m_calls;
    kavro::CJobSystem::CHandle m_job;
    bool m_finished = false;
    EOutcome m_outcome = EOutcome::Failed;
    QString m_error;
};
