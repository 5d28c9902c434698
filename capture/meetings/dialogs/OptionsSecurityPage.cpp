/*
 * Lets the person edit four connection settings and keeps the edits in the widgets until Apply
 * writes them to the settings store. The constructor lays out the page, loads the stored values
 * and then connects the buttons. ImportCertificate reads a file, asks for its password and hands
 * both to m_importWork, whose result comes back through OnImported; m_importing covers that time
 * and bars a second import. FillCertificates rebuilds the certificate box at the start and after
 * an import, so the list and its choice are made in one place. An import changes the certificate
 * store at once, whereas the choice of a certificate waits for Apply.
 */
#include "capture/meetings/dialogs/OptionsSecurityPage.h"

#include "capture/meetings/ClientCertificateStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <openssl/crypto.h>

#include <span>

using namespace kavro::meetings;

namespace {
constexpr const char16_t* kSecurityBoardOptions = u"Board Options";
const QString kCertificateFilter = QStringLiteral("Certificates (*.pem *.crt *.cer);;All files (*)");
} // namespace

COptionsSecurityPage::COptionsSecurityPage(IServerSettingsStore& settings, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_require(new QCheckBox(QStringLiteral("&Require a secure (encrypted) connection to every meeting server"), this))
    , m_authorityFile(new QLineEdit(this))
    , m_browseAuthority(new QPushButton(QStringLiteral("&Browse..."), this))
    , m_revocationFile(new QLineEdit(this))
    , m_browseRevocation(new QPushButton(QStringLiteral("B&rowse..."), this))
    , m_certificate(new QComboBox(this))
    , m_import(new QPushButton(QStringLiteral("&Import..."), this))
    , m_chooseFile([](QWidget* p, const QString& caption, const QString& filter) {
        return QFileDialog::getOpenFileName(p, caption, QString(), filter);
    })
    , m_message([](QWidget* p, const QString& text) { QMessageBox::warning(p, QStringLiteral("Options"), text); })
    , m_askPassword([](QWidget* p, const QString& file, QString& password) {
        // Stays false when the prompt is cancelled. An empty password accepted with OK still
        // returns true, so ImportCertificate can tell the two apart.
        bool ok = false;
        password = QInputDialog::getText(p, QStringLiteral("Import Certificate"),
            QStringLiteral("Password of \"%1\":").arg(QFileInfo(file).fileName()), QLineEdit::Password, QString(), &ok);
        return ok;
    })
{
    m_require->setObjectName(QStringLiteral("IDC_REQUIRE_SECURE"));
    m_authorityFile->setObjectName(QStringLiteral("IDC_TLS_CA_FILE"));
    m_browseAuthority->setObjectName(QStringLiteral("IDC_TLS_CA_BROWSE"));
    m_revocationFile->setObjectName(QStringLiteral("IDC_TLS_CRL_FILE"));
    m_browseRevocation->setObjectName(QStringLiteral("IDC_TLS_CRL_BROWSE"));
    m_certificate->setObjectName(QStringLiteral("IDC_TLS_CLIENT_CERT"));
    m_import->setObjectName(QStringLiteral("IDC_TLS_CLIENT_IMPORT"));
    auto* note = new QLabel(QStringLiteral("A server that once offered a secure connection is always held to it. "
                                           "Without this choice, other servers get the meeting in clear text, "
                                           "and a meeting password only after a question."),
        this);
    note->setWordWrap(true);
    auto label = [this](const char* text, QWidget* buddy) {
        auto* made = new QLabel(QString::fromUtf8(text), this);
        made->setBuddy(buddy);
        return made;
    };
    auto* layout = new QGridLayout(this);
    layout->addWidget(m_require, 0, 0, 1, 2);
    layout->addWidget(note, 1, 0, 1, 2);
    layout->addWidget(
        label("&Trusted certificate authorities (PEM file), besides the system's:", m_authorityFile), 2, 0, 1, 2);
    layout->addWidget(m_authorityFile, 3, 0);
    layout->addWidget(m_browseAuthority, 3, 1);
    layout->addWidget(label("Certificate re&vocation lists (PEM file):", m_revocationFile), 4, 0, 1, 2);
    layout->addWidget(m_revocationFile, 5, 0);
    layout->addWidget(m_browseRevocation, 5, 1);
    layout->addWidget(label("&My certificate, for servers that ask who I am:", m_certificate), 6, 0, 1, 2);
    layout->addWidget(m_certificate, 7, 0);
    layout->addWidget(m_import, 7, 1);
    layout->setRowStretch(8, 1);

    int require = 0;
    // The 0 set above is what counts if the read leaves the variable alone: the box then starts
    // unchecked.
    m_settings.ReadInt(kSecurityBoardOptions, u"RequireSecureConnection", require);
    m_require->setChecked(require != 0);
    auto text = [this](const char16_t* name) {
        std::u16string value;
        m_settings.ReadString(kSecurityBoardOptions, name, value);
        return QString::fromStdU16String(value);
    };
    m_authorityFile->setText(text(u"TlsCaFile"));
    m_revocationFile->setText(text(u"TlsCrlFile"));
    // The stored name goes through FillCertificates rather than straight into the box, since it
    // may no longer be among the store's names.
    FillCertificates(text(u"TlsClientCertificate"));
    connect(m_browseAuthority, &QPushButton::clicked, this,
        [this] { Browse(m_authorityFile, QStringLiteral("Trusted Certificate Authorities"), kCertificateFilter); });
    connect(m_browseRevocation, &QPushButton::clicked, this, [this] {
        Browse(m_revocationFile, QStringLiteral("Certificate Revocation Lists"),
            QStringLiteral("Revocation lists (*.pem *.crl);;All files (*)"));
    });
    connect(m_import, &QPushButton::clicked, this, &COptionsSecurityPage::ImportCertificate);
}

void COptionsSecurityPage::FillCertificates(const QString& chosen)
{
    m_certificate->clear();
    // The data of each row is the name to be stored, and this row's is empty. Apply writes the
    // data, so the visible "(none)" does not reach the settings.
    m_certificate->addItem(QStringLiteral("(none)"), QString());
    for (const auto& name : CClientCertificateStore().Names())
        m_certificate->addItem(QString::fromStdU16String(name), QString::fromStdU16String(name));
    // Searches the data, not the visible text. With two names in the store and a third one chosen,
    // this gives -1; the name is then appended as row 3 of 4 and "at" becomes 3.
    int at = m_certificate->findData(chosen);
    if (at < 0 && !chosen.isEmpty()) {
        // Chosen once, since gone from the store: kept, so a server says why.
        m_certificate->addItem(chosen, chosen);
        at = m_certificate->count() - 1;
    }
    // An empty choice that was not found leaves -1, which is raised to 0, the "(none)" row.
    m_certificate->setCurrentIndex(std::max(at, 0));
}

void COptionsSecurityPage::Browse(QLineEdit* field, const QString& caption, const QString& filter)
{
    // A cancelled chooser gives an empty path, and the field then keeps what it had.
    const QString chosen = m_chooseFile(this, caption, filter);
    if (!chosen.isEmpty())
        field->setText(chosen);
}

bool COptionsSecurityPage::ImportCertificate()
{
    // The button is disabled during an import, but this method is public, so a direct call has to
    // be stopped here too.
    if (m_importing)
        return false;
    const QString path = m_chooseFile(this, QStringLiteral("Import Certificate"),
        QStringLiteral("Certificates with their key (*.p12 *.pfx);;All files (*)"));
    if (path.isEmpty())
        return false;
    QFile file(path);
    // The size is tested before anything is read, so a huge file picked by mistake is not loaded
    // into memory. A file of exactly kMaxImportSize bytes still passes.
    if (!file.open(QIODevice::ReadOnly) || file.size() > static_cast<qint64>(CClientCertificateStore::kMaxImportSize)) {
        if (m_message)
            m_message(this,
                QStringLiteral("The certificate \"%1\" cannot be imported: it cannot be read, or it is too large.")
                    .arg(path));
        return false;
    }
    // Read here in full, so the background work needs the bytes alone and not the QFile, which
    // ends with this method.
    const QByteArray bytes = file.readAll();
    QString password;
    if (!m_askPassword(this, path, password))
        return false;
    // Opening the file takes its key derivations' time: the page stays usable meanwhile.
    m_importing = true;
    // OnImported undoes this and the new label. Its text has to match the one given in the
    // constructor, or the button changes its name after the first import.
    m_import->setEnabled(false);
    m_import->setText(QStringLiteral("Importing..."));
    // The first lambda is the slow part: it holds its own bytes and password and touches no
    // widget. It is mutable so that it can overwrite the password afterwards. The second one gets
    // the result and may use the page.
    m_importWork.Start(
        [bytes, secret = password.toStdU16String()](const kavro::CHelperCancel&) mutable {
            // A result without a name means failure, and OnImported then shows the error text.
            SImportResult result;
            result.name = CClientCertificateStore().Import(
                std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size())),
                secret, result.error);
            // Overwrites this copy of the password once Import is done with it. The length is in
            // bytes, so 8 characters make 16. OPENSSL_cleanse is used because a plain memset
            // before the end of an object's life may be optimized away.
            OPENSSL_cleanse(secret.data(), secret.size() * sizeof(char16_t));
            return result;
        },
        [this, path](SImportResult result) { OnImported(path, result); });
    return true;
}

void COptionsSecurityPage::OnImported(const QString& path, const SImportResult& result)
{
    // The flag and the button are restored before the message, because a message box runs its own
    // event loop and the page should already be in its idle state by then.
    m_importing = false;
    m_import->setEnabled(true);
    m_import->setText(QStringLiteral("&Import..."));
    // Lists the store anew, so the imported certificate appears, and selects it. The settings keep
    // the earlier choice until Apply.
    if (result.name)
        FillCertificates(QString::fromStdU16String(*result.name));
    else if (m_message)
        m_message(this,
            QStringLiteral("The certificate \"%1\" cannot be imported: %2.")
                .arg(path, QString::fromStdString(result.error)));
    // Comes last, so a receiver finds IsImporting() false and the new certificate already
    // selected.
    emit importFinished(result.name.has_value());
}

bool COptionsSecurityPage::CheckReadable(QLineEdit* field)
{
    // Trimmed in the same way as in Apply, so the path that is checked is the path that is stored.
    const QString file = field->text().trimmed();
    // An empty field means that no file is named, which is a valid setting.
    if (file.isEmpty() || QFileInfo(file).isReadable())
        return true;
    field->setFocus();
    if (m_message)
        m_message(this, QStringLiteral("The file \"%1\" cannot be read.").arg(file));
    return false;
}

bool COptionsSecurityPage::Apply()
{
    // Both checks come before the first write, so a refusal leaves the stored values as they were.
    // The second check is skipped when the first fails, which keeps it to one message for each OK.
    if (!CheckReadable(m_authorityFile) || !CheckReadable(m_revocationFile))
        return false;
    m_settings.WriteInt(kSecurityBoardOptions, u"RequireSecureConnection", m_require->isChecked() ? 1 : 0);
    m_settings.WriteString(kSecurityBoardOptions, u"TlsCaFile", m_authorityFile->text().trimmed().toStdU16String());
    m_settings.WriteString(kSecurityBoardOptions, u"TlsCrlFile", m_revocationFile->text().trimmed().toStdU16String());
    m_settings.WriteString(
        kSecurityBoardOptions, u"TlsClientCertificate", m_certificate->currentData().toString().toStdU16String());
    return true;
}
