#pragma once
// The windows of archiving a saved meeting: the server choice, which opens the upload's
// connection and waits for the server to accept it (CArchiveMtgSelectServer), and the upload
// window with its progress and the server's result (CArchiveMtgOfflineProgress).

#include "capture/meetings/ArchiveUpload.h"
#include "capture/meetings/ServerList.h"

#include <QDialog>
#include <QElapsedTimer>

#include <functional>

class CDlgWithServerSelection;
class QLabel;
class QProgressBar;
class QTimer;

// "Archive Meeting": the server that stores the meeting. exec() ends with Accepted after a
// connection attempt (Connected() says whether the server accepted it in time) and Rejected on
// Cancel.
class CArchiveMtgSelectServer : public QDialog {
    Q_OBJECT
public:
    using MessageSink = std::function<void(QWidget* parent, const QString& text)>;

    CArchiveMtgSelectServer(kavro::meetings::CArchiveUpload& upload, kavro::meetings::IServerSettingsStore& settings,
        std::u16string builtInDescription, bool autoContinue = false, QWidget* parent = nullptr);
    ~CArchiveMtgSelectServer() override;
    void SetMessageSink(MessageSink sink) { m_message = std::move(sink); }
    // How long the server may take to accept the connection, in milliseconds (20001).
    void SetConnectLimit(int milliseconds) { m_limit = milliseconds; }
    bool Connected() const { return m_connected; }
    int exec() override;
    void reject() override;

private:
    void Continue();
    void Poll();
    void EndWaiting();

    kavro::meetings::CArchiveUpload& m_upload;
    CDlgWithServerSelection* m_server = nullptr;
    QLabel* m_status = nullptr;
    QTimer* m_timer = nullptr;
    QElapsedTimer m_since;
    MessageSink m_message;
    int m_limit = 20001;
    bool m_autoContinue;
    bool m_connected = false;
    bool m_waitCursor = false;
};

// "Archive Meeting on the Server": sends the saved meeting file and waits for the server's
// result. Cancel while the file goes stops it; while the result is awaited it only closes.
class CArchiveMtgOfflineProgress : public QDialog, private kavro::meetings::CArchiveUpload::IView {
    Q_OBJECT
public:
    using MessageSink = CArchiveMtgSelectServer::MessageSink;
    using EOutcome = kavro::meetings::CArchiveUpload::EOutcome;

    // A message with the web address of the archived meeting under it.
    using LinkMessageSink = std::function<void(QWidget* parent, const QString& text, const QString& link)>;

    explicit CArchiveMtgOfflineProgress(kavro::meetings::CArchiveUpload& upload, QWidget* parent = nullptr);
    void SetMessageSink(MessageSink sink) { m_message = std::move(sink); }
    void SetLinkMessageSink(LinkMessageSink sink) { m_linkMessage = std::move(sink); }
    // Opens the file (a message and Rejected when it cannot go), then sends it.
    int exec() override;
    void reject() override;
    std::optional<EOutcome> Outcome() const { return m_outcome; }

private:
    void OnProgress(uint64_t sent, uint64_t size) override;
    void OnWaitingForResult() override;
    void OnFinished(EOutcome outcome, const std::u16string& error) override;
    void Tell(const QString& text);

    kavro::meetings::CArchiveUpload& m_upload;
    MessageSink m_message;
    LinkMessageSink m_linkMessage;
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    std::optional<EOutcome> m_outcome;
};
