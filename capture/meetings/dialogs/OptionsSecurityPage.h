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

#include <QWidget>

#include <functional>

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
    // the chosen one. False (after the message) when it cannot be imported.
    bool ImportCertificate();
    // OK of the options sheet: false (after the message) when a named file
    // cannot be read; nothing is written then.
    bool Apply();

private:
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
};
