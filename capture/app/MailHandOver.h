#pragma once
// CMailHandOver: one mail job handed to the desktop's mail program while the program goes on.
// xdg-email starts the mail program, and with some mail programs it waits for them: after a
// moment a progress window says what is happening, with Cancel. A mail program still running
// after kSettleMs has the message and its attachments, so the hand-over counts as done then.
// The job's folder stays until the program ends once the mail program may read it (handed over
// or cancelled); after a failure it goes at once.

#include <QObject>
#include <QPointer>
#include <QProgressDialog>

#include <functional>
#include <memory>

class CMailJob;
class QProcess;
class QTimer;
class QWidget;

class CMailHandOver : public QObject {
public:
    enum class EOutcome { HandedOver, Failed, Cancelled };
    static constexpr int kSettleMs = 30000;
    static constexpr int kProgressDelayMs = 800;

    // Starts the hand-over of the job; done runs once, later, on this thread. With a window, the
    // progress window belongs to it. The hand-over deletes itself when it is over.
    static CMailHandOver* Start(std::unique_ptr<CMailJob> job, QWidget* window, std::function<void(EOutcome)> done);

    // Ends xdg-email; the outcome is Cancelled.
    void Cancel();
    // The progress window (null without a window, or once the hand-over is over).
    QProgressDialog* Progress() const { return m_progress; }

private:
    CMailHandOver(std::unique_ptr<CMailJob> job, std::function<void(EOutcome)> done);
    ~CMailHandOver() override;
    void Begin(QWidget* window);
    void Finish(EOutcome outcome);

    std::unique_ptr<CMailJob> m_job;
    std::function<void(EOutcome)> m_done;
    QProcess* m_process = nullptr;
    QTimer* m_settle = nullptr;
    QPointer<QProgressDialog> m_progress;
    bool m_finished = false;
};
