#pragma once
// COptionsSecurityPage: the "Secure Connections" page of the program's
// options: whether every meeting server must be reached over TLS, the file
// of certificate authorities trusted besides the system's, the file of
// revocation lists, and the person's own certificate for servers that ask
// for one (imported from a PKCS#12 file into CClientCertificateStore). The
// page reads the stored settings when it is made; the options sheet calls
// Apply on OK, which checks that named files can be read and writes the
// values ("Board Options").

#include "capture/meetings/ServerList.h"
#include "platform/system/BackgroundCall.h"
#include "platform/system/ThreadCallQueue.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

class COptionsSecurityPage : public QWidget {
    Q_OBJECT
public:
    // Picks a file to open; empty when the person cancels.
    using FileChooser = std::function<QString(QWidget* parent, const QString& caption, const QString& filter)>;
    using MessageSink = std::function<void(QWidget* parent, const QString& text)>;
    // Asks for the password of a certificate file; false when cancelled.
    using PasswordPrompt = std::function<bool(QWidget* parent, const QString& file, QString& password)>;

    explicit COptionsSecurityPage(kavro::meetings::IServerSettingsStore& settings, QWidget* parent = nullptr);

    void SetFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    void SetMessageSink(MessageSink sink) { m_message = std::move(sink); }
    void SetPasswordPrompt(PasswordPrompt prompt) { m_askPassword = std::move(prompt); }
    // Import...: a PKCS#12 file and its password; the certificate becomes
    // the chosen one. Opening the file with its password is slow work and
    // runs away from this thread: true when it started (importFinished tells
    // its end, after the message when the file cannot be imported); false
    // when the person cancelled or the file cannot be read (after the message).
    bool ImportCertificate();
    bool IsImporting() const { return m_importing; }
    // OK of the options sheet: false (after the message) when a named file
    // cannot be read; nothing is written then.
    bool Apply();

signals:
    void importFinished(bool imported);

private:
    struct SImportResult {
        std::optional<std::u16string> name;
        std::string error;
    };
    void OnImported(const QString& path, const SImportResult& result);
    void Browse(QLineEdit* field, const QString& caption, const QString& filter);
    void FillCertificates(const QString& chosen);
    bool CheckReadable(QLineEdit* field);

    kavro::meetings::IServerSettingsStore& m_settings;
    QCheckBox* m_require;
    QLineEdit* m_authorityFile;
    QPushButton* m_browseAuthority;
    QLineEdit* m_revocationFile;
    QPushButton* m_browseRevocation;
    QComboBox* m_certificate;
    QPushButton* m_import;
    FileChooser m_chooseFile;
    MessageSink m_message;
    PasswordPrompt m_askPassword;
    bool m_importing = false;
    // Before the import's call, which posts into it: the call goes (waiting for its work) first.
    kavro::CThreadCallQueue m_results;
    kavro::CBackgroundCall<SImportResult> m_importWork { [this](std::function<void()> call) {
        m_results.Post(std::move(call));
    } };
};
