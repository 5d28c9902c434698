/*
 * Runs one dialog in three modes that share the name field: a favorites folder, a link to a
 * folder, and a page saved as a template. Values live both in the widgets and in the public
 * members, and ReadFields and WriteFields copy between the two. The caller sets the mode, folder
 * kind and template folder before the user confirms, because accept uses them to choose and run
 * its checks. accept either leaves the dialog open or closes it with the members filled in.
 */
#include "capture/gallery/AddDirectoryDlg.h"
#include "platform/base/QtString.h"

#include "capture/gallery/GalleryLists.h"
#include "platform/ui/MessageBox.h"
#include "ui_AddDirectoryDlg.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

} // namespace

CAddDirectoryDlg::CAddDirectoryDlg(const CGalleryLists& lists, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::AddDirectoryDlg>())
    , m_lists(lists)
{
    m_ui->setupUi(this);
    connect(m_ui->IDOK, &QPushButton::clicked, this, &CAddDirectoryDlg::accept);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &CAddDirectoryDlg::reject);
    connect(m_ui->IDC_BROWSE, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(
            this, QStringLiteral("Select Folder Location"), QDir::homePath(), QFileDialog::ShowDirsOnly);
        if (!folder.isEmpty())
            TakeBrowsedFolder(folder);
    });
    // Has to follow setupUi, since it shows and hides widgets created there.
    SetMode(kFolderLink);
}

// Defined here because the header only forward-declares Ui::AddDirectoryDlg, and unique_ptr needs
// the complete type to delete it.
CAddDirectoryDlg::~CAddDirectoryDlg() = default;

void CAddDirectoryDlg::SetMode(int mode)
{
    m_nMode = mode;
    const bool link = mode == kFolderLink;
    setWindowTitle(mode == kFavoritesFolder ? QStringLiteral("Add Folder")
            : mode == kTemplate             ? QStringLiteral("Add Page to Templates Folder")
                                            : QStringLiteral("Add Link to Folder"));
    for (QWidget* w : std::initializer_list<QWidget*> {
             m_ui->IDC_STATIC_LOCATION, m_ui->IDC_LOCATION, m_ui->IDC_BROWSE, m_ui->IDC_SHARE })
        w->setVisible(link);
}

// Can hide the share box but not bring it back. SetMode sets the box's visibility again, so for a
// link this call has to come after SetMode.
void CAddDirectoryDlg::SetLinuxSwitch(bool on)
{
    if (on)
        m_ui->IDC_SHARE->setVisible(false);
}

void CAddDirectoryDlg::SetName(const CString& name)
{
    m_strName = name;
    m_ui->IDC_NAME->setText(ToQString(name));
    m_ui->IDC_NAME->selectAll();
}

void CAddDirectoryDlg::ReadFields()
{
    m_strName = FromQString(m_ui->IDC_NAME->text());
    m_strLocation = FromQString(m_ui->IDC_LOCATION->text());
    m_bShare = m_ui->IDC_SHARE->isChecked();
}

void CAddDirectoryDlg::WriteFields()
{
    m_ui->IDC_NAME->setText(ToQString(m_strName));
    m_ui->IDC_LOCATION->setText(ToQString(m_strLocation));
    m_ui->IDC_SHARE->setChecked(m_bShare);
}

void CAddDirectoryDlg::TakeBrowsedFolder(const QString& path)
{
    // Picks up the share box first: WriteFields below writes all three members back and would
    // otherwise reset the box to an old m_bShare.
    ReadFields();
    // Drops a trailing slash so that fileName has a last part to return: /home/a/Pics/ gives the
    // name Pics. For / the name stays empty, and accept then asks for one.
    const QString folder = QDir::cleanPath(path);
    m_strLocation = FromQString(folder);
    m_strName = FromQString(QFileInfo(folder).fileName());
    WriteFields();
}

void CAddDirectoryDlg::Refuse(const char16_t* message, bool locationField)
{
    AfxMessageBox(CString(message), MB_OK | MB_ICONWARNING);
    (locationField ? m_ui->IDC_LOCATION : m_ui->IDC_NAME)->setFocus();
}

void CAddDirectoryDlg::accept()
{
    ReadFields();
    if (m_strName.IsEmpty())
        return Refuse(u"Please enter the nickname.", false);
    if (m_nMode == kFavoritesFolder || m_nMode == kFolderLink) {
        for (int i = 0; i < m_lists.GetImageDirCount(m_nFolderKind); ++i)
            if (*m_lists.GetImageDirName(m_nFolderKind, i) == m_strName)
                return Refuse(u"This nickname is already in use.\nEnter another nickname.", false);
    }
    if (m_nMode == kFavoritesFolder) {
        m_strLocation = u"Favorites";
        WriteFields();
        QDialog::accept();
        return;
    }
    if (m_nMode == kFolderLink) {
        if (m_strLocation.IsEmpty())
            return Refuse(u"Please enter the location.", true);
        if (!QFileInfo(ToQString(m_strLocation)).isDir())
            return Refuse(u"Invalid gallery location.\nPlease enter the location.", true);
        // A relative entry is resolved against the current working directory, so the stored
        // location keeps its meaning if that directory changes later.
        m_strLocation = FromQString(QFileInfo(ToQString(m_strLocation)).absoluteFilePath());
        QDialog::accept();
        return;
    }
    // A template: a plain file name inside the templates folder, never a path.
    const QString name = ToQString(m_strName);
    if (name.contains(u'/') || name.contains(u'\\') || name == u"." || name == u"..")
        return Refuse(u"A template name cannot contain / or \\.", false);
    // A name with a dot anywhere keeps its own ending: "Unit" is looked up as Unit.tsb, "Unit.1"
    // as Unit.1. The suffix serves this lookup only; m_strName stays as typed.
    const QString file = name.contains(u'.') ? name : name + QStringLiteral(".tsb");
    if (QFileInfo::exists(QDir(ToQString(m_strTemplateFolder)).filePath(file))) {
        const QString question
            = QStringLiteral("The file %1 already exists. Would you like to overwrite it?").arg(name);
        // Any answer but Yes returns before QDialog::accept, so the dialog stays open for another
        // name.
        if (AfxMessageBox(FromQString(question), MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
    }
    QDialog::accept();
}
