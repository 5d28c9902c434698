/*
 * Runs the two steps of sending a saved meeting to an archive server, both on one CArchiveUpload
 * that the caller owns and must keep alive. The first dialog opens the connection and polls it
 * with a timer until it is accepted or the limit passes. The second opens the file, starts the
 * upload from its own event loop and then follows the IView callbacks that the upload makes.
 * Results are read from Connected() and Outcome(), since the exec() codes alone do not tell
 * success from failure. Messages go through replaceable sinks, with modal boxes as the default.
 */
#include "capture/meetings/dialogs/ArchiveUploadDialogs.h"

#include "capture/meetings/ArchiveStrings.h"
#include "capture/meetings/NetworkSession.h"
#include "capture/meetings/dialogs/DlgWithServerSelection.h"
#include "capture/meetings/dialogs/HyperlinkMsgDlg.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace kavro::meetings;

namespace {

QString UploadText(int id, std::initializer_list<std::u16string> arguments = {})
{
    return QString::fromStdU16String(FillArchiveText(LoadArchiveString(id), arguments));
}

// Returns the widget it was given, with its own type, so a control can be named and numbered
// inside the expression that creates or adds it.
template <class W> W* UploadControl(W* widget, const char* name, int id)
{
    widget->setObjectName(QString::fromLatin1(name));
    widget->setProperty("controlId", id);
    return widget;
}

void UploadMessageSink(QWidget* parent, const QString& text)
{
    QMessageBox::information(parent, UploadText(IDS_ARCHIVE_CAPTION), text);
}

void UploadLinkMessageSink(QWidget* parent, const QString& text, const QString& link)
{
    CHyperlinkMsgDlg dialog(text, link, UploadText(IDS_ARCHIVE_CAPTION), parent);
    dialog.exec();
}

} // namespace

// --- the server choice

CArchiveMtgSelectServer::CArchiveMtgSelectServer(CArchiveUpload& upload, IServerSettingsStore& settings,
    std::u16string builtInDescription, bool autoContinue, QWidget* parent)
    : QDialog(parent)
    , m_upload(upload)
    , m_message(&UploadMessageSink)
    , m_autoContinue(autoContinue)
{
    setWindowTitle(UploadText(IDS_ARCHIVE_CAPTION));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("Server"));
    auto* groupLayout = new QVBoxLayout(group);
    auto* prompt = new QLabel(tr("Select the &server to store the meeting:"));
    // Created without a parent; adding it to the group's layout gives it one, so Qt deletes it
    // with the dialog and m_server is a plain observer.
    m_server = new CDlgWithServerSelection(settings, true, std::move(builtInDescription));
    prompt->setBuddy(m_server->Combo());
    groupLayout->addWidget(prompt);
    groupLayout->addWidget(m_server);
    layout->addWidget(group);
    m_status = UploadControl(new QLabel(tr("Connecting to the server...  Please wait.")), "IDC_STATUS", 1327);
    m_status->hide();
    layout->addWidget(m_status);
    auto* buttons = new QDialogButtonBox;
    QPushButton* go = UploadControl(buttons->addButton(tr("Continue"), QDialogButtonBox::AcceptRole), "IDOK", 1);
    go->setDefault(true);
    UploadControl(buttons->addButton(QDialogButtonBox::Cancel), "IDCANCEL", 2);
    layout->addWidget(buttons);
    connect(go, &QPushButton::clicked, this, &CArchiveMtgSelectServer::Continue);
    connect(buttons, &QDialogButtonBox::rejected, this, &CArchiveMtgSelectServer::reject);
    m_timer = new QTimer(this);
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &CArchiveMtgSelectServer::Poll);
}

// The override cursor belongs to the whole application, so it has to be given back even if the
// dialog is destroyed in the middle of a wait.
CArchiveMtgSelectServer::~CArchiveMtgSelectServer() { EndWaiting(); }

int CArchiveMtgSelectServer::exec()
{
    // The zero timer fires once the event loop of QDialog::exec() runs, so the dialog is already
    // open if Continue() has an error to show.
    if (m_autoContinue)
        QTimer::singleShot(0, this, &CArchiveMtgSelectServer::Continue);
    return QDialog::exec();
}

void CArchiveMtgSelectServer::Continue()
{
    if (m_timer->isActive())
        return; // already connecting
    // OpenConnection() gets no server argument, so the choice is saved before the attempt; keep
    // this order.
    m_server->Save();
    std::u16string error;
    if (!m_upload.OpenConnection(error)) {
        if (m_message)
            m_message(this, QString::fromStdU16String(error));
        // The dialog stays open after a failed start, so another server can be chosen and Continue
        // pressed again.
        return;
    }
    m_since.start();
    m_timer->start();
    // Override cursors stack up in Qt; the flag keeps one push matched to one restore.
    if (!m_waitCursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_waitCursor = true;
    }
    m_status->show();
}

// Runs every 100 ms. The connection is tested before the clock, so one accepted just before a late
// tick still counts. With the limit of 20001 ms, a tick at 20000 ms keeps waiting and the next one
// gives up.
void CArchiveMtgSelectServer::Poll()
{
    if (m_upload.IsConnected()) {
        EndWaiting();
        m_connected = true;
        accept();
        return;
    }
    if (m_since.elapsed() < m_limit)
        return;
    // Stops the timer before the message: a modal box runs its own event loop, in which further
    // ticks would call Poll() again.
    EndWaiting();
    m_connected = false;
    m_upload.CloseConnection();
    if (m_message)
        m_message(this, UploadText(IDS_ARCHIVE_NO_PROPER_ANSWER));
    accept();
}

// May be called repeatedly, or with no wait begun: the destructor calls it again after Poll() or
// reject() has already done so.
void CArchiveMtgSelectServer::EndWaiting()
{
    m_timer->stop();
    m_status->hide();
    if (m_waitCursor) {
        QApplication::restoreOverrideCursor();
        m_waitCursor = false;
    }
}

void CArchiveMtgSelectServer::reject()
{
    // A connection still being made is not left behind.
    if (m_timer->isActive())
        m_upload.CloseConnection();
    // Has to follow the isActive() test above, because it stops the timer that shows an attempt is
    // under way.
    EndWaiting();
    QDialog::reject();
}

// --- the upload

CArchiveMtgOfflineProgress::CArchiveMtgOfflineProgress(CArchiveUpload& upload, QWidget* parent)
    : QDialog(parent)
    , m_upload(upload)
    , m_message(&UploadMessageSink)
    , m_linkMessage(&UploadLinkMessageSink)
{
    setWindowTitle(tr("Archive Meeting on the Server"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The path and archive name are read once, here, so the upload must have both before this
    // dialog is constructed.
    auto* file = UploadControl(new QLabel(QString::fromStdU16String(upload.FilePath())), "IDC_FILE_NAME", 1328);
    file->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(tr("Meeting file name:"), file);
    form->addRow(tr("Archiving as:"),
        UploadControl(new QLabel(QString::fromStdU16String(upload.ArchiveName())), "IDC_ARCHIVE_NAME", 1192));
    m_status = UploadControl(new QLabel(UploadText(IDS_ARCHIVE_SENDING_FILE)), "IDC_STATUS", 1329);
    form->addRow(tr("Status:"), m_status);
    layout->addLayout(form);
    m_progress = UploadControl(new QProgressBar, "IDC_PROGRESS", 1331);
    m_progress->setMinimumWidth(360);
    layout->addWidget(m_progress);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    UploadControl(buttons->button(QDialogButtonBox::Cancel), "IDCANCEL", 2);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &CArchiveMtgOfflineProgress::reject);
}

int CArchiveMtgOfflineProgress::exec()
{
    // Zero means the file is open; any other value is the string id of the message, which is
    // filled with the path. The window is not shown in that case.
    if (const int refusal = m_upload.OpenFile()) {
        Tell(UploadText(refusal, { m_upload.FilePath() }));
        return QDialog::Rejected;
    }
    // The bar counts KiB, so a file of any size the archive takes fits its range.
    m_progress->setRange(0, static_cast<int>((m_upload.FileSize() + 1023) / 1024));
    m_progress->setValue(0);
    // Started from the event loop, so that a finish reported at once finds the window visible and
    // OnFinished() can close it.
    QTimer::singleShot(0, this, [this] { m_upload.Start(*this); });
    return QDialog::exec();
}

void CArchiveMtgOfflineProgress::reject()
{
    if (m_upload.IsSending()) {
        // Cancelled before the message, since the event loop of a modal box could otherwise let
        // the upload carry on behind it.
        m_upload.Cancel();
        Tell(UploadText(IDS_ARCHIVE_UPLOAD_CANCELLED));
    } else if (m_upload.IsWaitingForResult()) {
        m_upload.Cancel();
    }
    QDialog::reject();
}

void CArchiveMtgOfflineProgress::OnProgress(uint64_t sent, uint64_t size)
{
    (void)size;
    // Rounded up like the range in exec(), so the last value meets the maximum: 2500 bytes give 3
    // for both.
    m_progress->setValue(static_cast<int>((sent + 1023) / 1024));
}

void CArchiveMtgOfflineProgress::OnWaitingForResult()
{
    m_status->setText(UploadText(IDS_ARCHIVE_WAITING_SERVER));
    m_progress->hide();
}

void CArchiveMtgOfflineProgress::OnFinished(EOutcome outcome, const std::u16string& error)
{
    // Stored before any message, so Outcome() is already right while a modal box is open.
    m_outcome = outcome;
    const std::u16string& path = m_upload.FilePath();
    switch (outcome) {
    case EOutcome::kArchived:
        if (m_linkMessage) {
            // The archive shows the meeting on the web too, at the address of this connection's server.
            const std::u16string server
                = m_upload.Session() ? m_upload.Session()->Transport().ServerAddress() : std::u16string();
            // Without a session the address is built from an empty server name and port 80.
            const unsigned port = m_upload.Session() ? m_upload.Session()->Transport().GetServerPort() : 80;
            m_linkMessage(
                this, UploadText(IDS_ARCHIVE_ARCHIVED), QString::fromStdU16String(BuildArchiveWebUrl(server, port)));
        }
        break;
    case EOutcome::kNoSpace:
        Tell(UploadText(IDS_ARCHIVE_NO_SPACE));
        break;
    case EOutcome::kRefused:
        Tell(UploadText(IDS_ARCHIVE_NOT_ACCEPTED));
        break;
    case EOutcome::kNoResponse:
        Tell(UploadText(IDS_ARCHIVE_RESULT_UNKNOWN));
        break;
    case EOutcome::kReadFailed:
        Tell(UploadText(IDS_ARCHIVE_FILE_READ_FAILED, { path }));
        break;
    case EOutcome::kSendFailed:
        Tell(UploadText(IDS_ARCHIVE_FILE_SEND_FAILED, { path, error }));
        break;
    // No message for these two; a cancel during sending has already had its own in reject().
    case EOutcome::kConnectionLost:
    case EOutcome::kCancelled:
        break;
    }
    // Calls the base class directly, because the override would examine and perhaps cancel the
    // upload again. exec() therefore returns Rejected even after kArchived, and callers must look
    // at Outcome(). A window that is already hidden is left alone.
    if (isVisible())
        QDialog::reject();
}

void CArchiveMtgOfflineProgress::Tell(const QString& text)
{
    // Calling an empty std::function throws, so a caller may pass an empty sink to silence the
    // messages.
    if (m_message)
        m_message(this, text);
}
