/*
 * Lets the person pick one invitation language from a list and keeps the choice for the caller.
 * The constructor fills the box in list order and preselects a row through PreferredIndex; accept
 * then uses the row number as an index into the same list, so the two must stay in step.
 */
#include "capture/meetings/dialogs/SelectMeetingInvLangDlg.h"

#include "ui_SelectMeetingInvLangDlg.h"

#include <QPushButton>

namespace {

constexpr int kPrimaryLanguageMask = 0x3FF;
constexpr int kEnglish = 9;

// A code text read as a hexadecimal number; -1 when it is none.
int ParseCode(const std::u16string& code)
{
    // Base 16 makes "409" 1033; text that doesn't parse or overflows an int clears ok.
    bool ok = false;
    const int value = QString::fromStdU16String(code).trimmed().toInt(&ok, 16);
    return ok ? value : -1;
}

} // namespace

CSelectMeetingInvLangDlg::CSelectMeetingInvLangDlg(
    std::vector<SInvitationLanguage> languages, int userInterfaceLanguage, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::SelectMeetingInvLangDlg>())
    , m_languages(std::move(languages))
{
    m_ui->setupUi(this);
    QComboBox* box = m_ui->IDC_INVITATION_LANGUAGE;
    box->setUpdatesEnabled(false);
    for (const auto& language : m_languages)
        box->addItem(QString::fromStdU16String(language.name));
    box->setUpdatesEnabled(true);
    box->setCurrentIndex(PreferredIndex(m_languages, userInterfaceLanguage));
    m_ui->IDOK->setEnabled(!m_languages.empty());
    connect(m_ui->IDOK, &QPushButton::clicked, this, &CSelectMeetingInvLangDlg::accept);
    connect(m_ui->IDCANCEL, &QPushButton::clicked, this, &QDialog::reject);
}

CSelectMeetingInvLangDlg::~CSelectMeetingInvLangDlg() = default;

int CSelectMeetingInvLangDlg::PreferredIndex(
    const std::vector<SInvitationLanguage>& languages, int userInterfaceLanguage)
{
    int fallback = -1;
    for (size_t i = 0; i < languages.size(); ++i) {
        const int code = ParseCode(languages[i].code);
        // Only a bare 9 counts here, not 0x409; the loop goes on because a later match with the
        // interface language wins.
        if (code == kEnglish)
            fallback = static_cast<int>(i);
        // The low ten bits ignore the regional variant: 0x0C07 and 0x0407 both give 7, so they
        // match.
        if (code >= 0 && (code & kPrimaryLanguageMask) == (userInterfaceLanguage & kPrimaryLanguageMask))
            return static_cast<int>(i);
    }
    if (fallback >= 0)
        return fallback;
    return languages.empty() ? -1 : 0;
}

void CSelectMeetingInvLangDlg::accept()
{
    const int index = m_ui->IDC_INVITATION_LANGUAGE->currentIndex();
    if (index < 0 || index >= static_cast<int>(m_languages.size()))
        return; // nothing to take: the dialog stays open
    m_selected = index;
    m_selectedCode = m_languages[static_cast<size_t>(index)].code;
    // An unreadable code gives 0 instead of -1, while m_selectedCode keeps its text.
    m_languageId = std::max(ParseCode(m_selectedCode), 0);
    QDialog::accept();
}
