/*
 * Lets the person pick one of three kinds of link, checks the matching field on OK and leaves the
 * result in m_link. The constructor builds the controls, then reads the preset link to choose the
 * kind and fill its field. From then on SetKind is the one place that switches kinds, and accept()
 * writes the link for the current kind or stays open with a message. Remove goes around those
 * checks and closes with an empty link.
 */
#include "capture/view/AddHyperlinkDlg.h"

#include "capture/document/GoToPageLink.h"
#include "capture/model/WBText.h"
#include "capture/view/GotoPageDlg.h"
#include "platform/ui/FileDialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace {

constexpr std::u16string_view kPagePrefix = u"gotopage://";
constexpr std::u16string_view kFilePrefix = u"file:///";

QString LinkText(const CString& text) { return QString::fromStdU16String(text.str()); }

} // namespace

// The page list is moved into m_pageIds first, and the start page is worked out from the member
// because the parameter is empty by then; this relies on m_pageIds being declared before
// m_initialPage. The inner max keeps the upper bound at 1 or more, as std::clamp needs: page 9 of
// 4 starts at 4, and an empty list starts at 1.
CAddTextHyperlinkDlg::CAddTextHyperlinkDlg(
    int currentPage, std::vector<int32_t> pageIds, const CString& link, QWidget* parent)
    : QDialog(parent)
    , m_pageIds(std::move(pageIds))
    , m_initialPage(std::clamp(currentPage, 1, std::max<int>(1, int(m_pageIds.size()))))
    , m_link(link)
{
    setObjectName(QStringLiteral("IDD_ADD_HYPERLINK"));
    setWindowTitle(link.IsEmpty() ? QStringLiteral("Add Hyperlink") : QStringLiteral("Edit Hyperlink"));
    auto* layout = new QGridLayout(this);
    // Captions and ids follow the order of EKind, because the loop index is cast to the kind and
    // the layout looks the buttons up by it.
    const char* captions[] = { "  Web Page", "  Quosta Page", "  Local File" };
    const int ids[] = { kIdWebRadio, kIdPageRadio, kIdFileRadio };
    for (int i = 0; i < 3; ++i) {
        m_radios[i] = new QRadioButton(QString::fromLatin1(captions[i]), this);
        m_radios[i]->setProperty("controlId", ids[i]);
        // clicked comes from the person and not from setChecked, so the setChecked in SetKind does
        // not call back into SetKind.
        connect(m_radios[i], &QRadioButton::clicked, this, [this, i] { SetKind(EKind(i)); });
    }
    m_web = new QLineEdit(this);
    m_web->setObjectName(QStringLiteral("IDC_WEB_TEXT"));
    m_web->setProperty("controlId", int(kIdWebText));
    m_web->setMaxLength(int(CWBObject::kMaxHyperlinkLength));
    m_web->setMinimumWidth(320);
    m_page = new QLineEdit(QString::number(m_initialPage), this);
    m_page->setObjectName(QStringLiteral("IDC_LINK_PAGE"));
    m_page->setProperty("controlId", int(kIdPageNumber));
    m_page->setMaxLength(16);
    auto* count = new QLabel(QStringLiteral("of %1").arg(m_pageIds.size()), this);
    count->setProperty("controlId", int(kIdPageCount));
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("IDC_FILE_TEXT"));
    m_file->setProperty("controlId", int(kIdFileText));
    m_file->setMaxLength(int(CWBObject::kMaxHyperlinkLength - kFilePrefix.size()));
    m_browse = new QPushButton(QStringLiteral("Browse..."), this);
    m_browse->setProperty("controlId", int(kIdBrowse));
    connect(m_browse, &QPushButton::clicked, this, [this] { OnBrowse(); });

    layout->addWidget(m_radios[kWeb], 0, 0);
    layout->addWidget(m_web, 0, 1, 1, 3);
    layout->addWidget(m_radios[kPage], 1, 0);
    layout->addWidget(new QLabel(QStringLiteral("Page:"), this), 1, 1);
    layout->addWidget(m_page, 1, 2);
    layout->addWidget(count, 1, 3);
    layout->addWidget(m_radios[kFile], 2, 0);
    layout->addWidget(m_file, 2, 1, 1, 2);
    layout->addWidget(m_browse, 2, 3);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("IDC_LINK_MESSAGE"));
    m_message->setWordWrap(true);
    layout->addWidget(m_message, 3, 0, 1, 4);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Add"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    if (!link.IsEmpty()) {
        // Offered only when there is a link to remove. The reset role triggers neither accepted
        // nor rejected, so the button needs its own connection.
        QPushButton* remove = buttons->addButton(QStringLiteral("&Remove Hyperlink"), QDialogButtonBox::ResetRole);
        remove->setObjectName(QStringLiteral("IDC_REMOVE_HYPERLINK"));
        remove->setProperty("controlId", int(kIdRemove));
        connect(remove, &QPushButton::clicked, this, [this] { OnRemove(); });
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &CAddTextHyperlinkDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CAddTextHyperlinkDlg::reject);
    layout->addWidget(buttons, 4, 0, 1, 4);

    // The preset link chooses the kind and fills its field.
    const std::u16string_view text = link.view();
    // The prefixes are searched for anywhere in the link, not just at its start, and the page
    // prefix is tried first.
    if (text.find(kPagePrefix) != std::u16string_view::npos) {
        const int32_t id = ParseGoToPageLink(link);
        const auto found = std::find(m_pageIds.begin(), m_pageIds.end(), id);
        // Shows the position in the list counted from 1, so the third id gives "3". An id that is
        // not in the list leaves the start page in the field, but the kind is still a page.
        if (found != m_pageIds.end())
            m_page->setText(QString::number(found - m_pageIds.begin() + 1));
        SetKind(kPage);
    } else if (const size_t file = text.find(kFilePrefix); file != std::u16string_view::npos) {
        m_file->setText(QString::fromStdU16String(std::u16string(text.substr(file + kFilePrefix.size()))));
        SetKind(kFile);
    } else {
        // An empty preset link ends up here too, so a new link starts as a web page with an empty
        // field.
        m_web->setText(LinkText(link));
        SetKind(kWeb);
    }
    m_choose = [](CString& path) {
        return CFileDialog::Prompt(
            nullptr, true, u"Link to a File", u"All files (*)", CString(), path, CFileDialog::kLinkedFiles);
    };
}

// Needs all controls to exist, so the constructor calls it last. Text in the web and file fields
// survives a change of kind, which lets the person switch back and forth.
void CAddTextHyperlinkDlg::SetKind(EKind kind)
{
    m_kind = kind;
    m_radios[kind]->setChecked(true);
    m_web->setEnabled(kind == kWeb);
    m_page->setEnabled(kind == kPage);
    m_file->setEnabled(kind == kFile);
    m_browse->setEnabled(kind == kFile);
    // The person types into the field of the kind at once.
    (kind == kWeb ? m_web : kind == kPage ? m_page : m_file)->setFocus();
    // A page number out of range goes back to the page the dialog started on.
    if (kind != kPage && !CGotoPageDlg::ParsePageNumber(m_page->text(), int(m_pageIds.size())))
        m_page->setText(QString::number(m_initialPage));
}

QString CAddTextHyperlinkDlg::Message() const { return m_message->text(); }

void CAddTextHyperlinkDlg::OnBrowse()
{
    CString path;
    // A cancelled choice leaves the typed path as it was.
    if (m_choose && m_choose(path))
        m_file->setText(LinkText(path));
}

void CAddTextHyperlinkDlg::OnRemove()
{
    m_link = CString();
    // Calls the base class directly: this class's accept() would check the current field and could
    // write a link again.
    QDialog::accept();
}

void CAddTextHyperlinkDlg::accept()
{
    switch (m_kind) {
    case kWeb:
        // The normalized form serves only as a test; the link is stored as it was typed.
        if (NormalizeHyperlink(CString(m_web->text().toStdU16String())).IsEmpty()) {
            m_message->setText(QStringLiteral("This is not a correct hyperlink.\n\nHyperlinks must start with one of "
                                              "the following:\nhttp://\nhttps://\nftp://\nwww."));
            return;
        }
        m_link = CString(m_web->text().toStdU16String());
        break;
    case kPage: {
        const auto number = CGotoPageDlg::ParsePageNumber(m_page->text(), int(m_pageIds.size()));
        if (!number) {
            m_message->setText(QStringLiteral("Please enter a page number from 1 to %1.").arg(m_pageIds.size()));
            return;
        }
        // Page numbers start at 1 and the list at 0, so page 3 takes the id at index 2. The link
        // holds the id and not the number.
        m_link = MakeGoToPageLink(m_pageIds[size_t(*number - 1)]);
        break;
    }
    case kFile: {
        QString path = m_file->text().trimmed();
        while (path.startsWith(u'/'))
            path.remove(0, 1);
        if (path.isEmpty()) {
            m_message->setText(QStringLiteral("This is not a correct hyperlink."));
            return;
        }
        m_link = CString(kFilePrefix) + CString(path.toStdU16String());
        break;
    }
    }
    QDialog::accept();
}
