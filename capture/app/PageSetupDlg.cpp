/*
 * Turns a seven-character setting into the controls of a dialog and back. The constructor reads
 * the stored text, or takes a default, and sets the check box and the six lists; SettingText
 * builds the same form from the controls, and accept stores it. UpdatePictures keeps the preview
 * in step with the check box.
 */
#include "capture/app/PageSetupDlg.h"

#include "capture/app/ProfileStore.h"
#include "ui_PageSetupDlg.h"

namespace {

// No border; header left is the meeting name with its prefix (e is index 4), header centre the
// short date and time, footer left "Page # of #", the others empty.
constexpr const char* kDefault = "0eiacaa";

// The order is part of the saved format: index 0 is stored as a, 11 as l. Moving an entry would
// change what existing settings mean.
const QStringList& CellTexts()
{
    static const QStringList texts { QStringLiteral("<Empty>"), QStringLiteral("Page #"), QStringLiteral("Page # of #"),
        QStringLiteral("<Meeting name>"), QStringLiteral("Meeting: <Meeting name>"), QStringLiteral("<Date short>"),
        QStringLiteral("<Date long>"), QStringLiteral("<Time>"), QStringLiteral("<Date short><Time>"),
        QStringLiteral("<Time><Date short>"), QStringLiteral("<Date long><Time>"),
        QStringLiteral("<Time><Date long>") };
    return texts;
}

} // namespace

CPageSetupDlg::CPageSetupDlg(CProfileStore& settings, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::PageSetupDlg>())
    , m_settings(settings)
{
    m_ui->setupUi(this);
    CString stored;
    settings.ReadString(u"Settings", u"PageSetupParams", stored);
    QString setting = QString::fromStdU16String(std::u16string(stored.GetString(), stored.GetLength()));
    // The fixed length is what allows indexing 0 to 6 below.
    if (setting.size() != 7)
        setting = QString::fromLatin1(kDefault);
    m_ui->IDC_PRINT_BORDER->setChecked(setting[0] != u'0');
    for (int i = 0; i < 6; ++i) {
        QComboBox* list = List(i);
        list->addItems(CellTexts());
        const QChar c = setting[i + 1];
        // The dialog shows a character it does not know as the empty cell.
        list->setCurrentIndex(c >= u'a' && c <= u'l' ? c.unicode() - u'a' : 0);
    }
    connect(m_ui->IDC_PRINT_BORDER, &QCheckBox::toggled, this, [this] { UpdatePictures(); });
    connect(m_ui->IDOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &QDialog::reject);
    UpdatePictures();
}

CPageSetupDlg::~CPageSetupDlg() = default;

QComboBox* CPageSetupDlg::List(int position) const
{
    QComboBox* const lists[6] = { m_ui->IDC_HEADER_LEFT, m_ui->IDC_HEADER_CENTER, m_ui->IDC_HEADER_RIGHT,
        m_ui->IDC_FOOTER_LEFT, m_ui->IDC_FOOTER_CENTER, m_ui->IDC_FOOTER_RIGHT };
    return lists[position];
}

void CPageSetupDlg::UpdatePictures()
{
    const bool border = m_ui->IDC_PRINT_BORDER->isChecked();
    m_ui->IDC_BORDER_PICTURE->setFrameShape(border ? QFrame::Box : QFrame::NoFrame);
    m_ui->IDC_HEADER_LINE->setVisible(!border);
    m_ui->IDC_FOOTER_LINE->setVisible(!border);
}

QString CPageSetupDlg::SettingText() const
{
    QString text(m_ui->IDC_PRINT_BORDER->isChecked() ? u'1' : u'0');
    // A list with no selection has index -1 and is written as a.
    for (int i = 0; i < 6; ++i)
        text += QChar(u'a' + std::max(0, List(i)->currentIndex()));
    return text;
}

void CPageSetupDlg::accept()
{
    m_settings.WriteString(u"Settings", u"PageSetupParams", SettingText().toStdU16String().c_str());
    QDialog::accept();
}
