#pragma once
// CConnectionStatusWindow: what a session shows a person. It opens the
// connection-status window when the session starts connecting, mirrors its
// steps there, closes it when the session says so, and shows the session's
// messages in message boxes. Give it to the session at construction and tell
// it the session afterwards (SetSession), so Cancel can end that session.

#include "capture/meetings/ConnectionStatusDisplay.h"
#include "capture/meetings/dialogs/DlgCnxStatus.h"

#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace kavro::meetings {
class CNetworkSession;
}

class CConnectionStatusWindow : public kavro::meetings::IConnectionStatusDisplay {
public:
    using MessageSink = std::function<void(QWidget* parent, const QString& text)>;

    explicit CConnectionStatusWindow(QWidget* parent = nullptr);
    ~CConnectionStatusWindow() override;

    void SetSession(kavro::meetings::CNetworkSession* session) { m_session = session; }
    void SetMessageSink(MessageSink sink) { m_message = std::move(sink); }
    // Where notices go (an information box titled "Certificate Trusted").
    void SetNoticeSink(MessageSink sink) { m_notice = std::move(sink); }
    using QuestionSink = std::function<bool(QWidget* parent, const QString& text)>;
    void SetQuestionSink(QuestionSink sink) { m_question = std::move(sink); }
    // Asks about a refused certificate; `file` takes a chosen authority file.
    using CertificateSink = std::function<kavro::meetings::ECertificateChoice(
        QWidget* parent, const kavro::meetings::SCertificateQuestion& question, QString& file)>;
    void SetCertificateSink(CertificateSink sink) { m_certificate = std::move(sink); }
    // The program's question: the reason and the fingerprint, with "Trust This
    // Certificate", "Choose Certificate File..." (a file dialog) and "Cancel".
    static kavro::meetings::ECertificateChoice AskAboutCertificateInBox(
        QWidget* parent, const kavro::meetings::SCertificateQuestion& question, QString& file);
    // The window while it is open, else null.
    CDlgCnxStatus* Window() const { return m_window.data(); }

    void ShowStatus(const std::u16string& server) override;
    void SetStatusStep(kavro::meetings::EConnectionStep step, int first, int second) override;
    void CloseStatus() override;
    void ShowMessage(const std::u16string& text) override;
    void ShowNotice(const std::u16string& text) override;
    void ShowSecurity(bool secure) override;
    bool AskYesNo(const std::u16string& question) override;
    std::optional<bool> WaitForLocalServer(const std::function<bool()>& ready) override;
    kavro::meetings::ECertificateChoice AskAboutCertificate(
        const kavro::meetings::SCertificateQuestion& question, std::u16string& file) override;

private:
    QWidget* m_parent;
    kavro::meetings::CNetworkSession* m_session = nullptr;
    QPointer<CDlgCnxStatus> m_window;
    MessageSink m_message;
    MessageSink m_notice;
    QuestionSink m_question;
    CertificateSink m_certificate;
};
