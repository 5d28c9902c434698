/*
 * Lays out the photo search field, its menu, the page buttons and the result line, and passes on
 * what the user does through callbacks; it runs no search itself. The flag given to onSearch is
 * true for a picked history entry and false for typed text, and AddToSearchHistory takes the same
 * flag to settle the text. The combo box mirrors the history kept in m_lists, so the two are
 * changed together. ShowSearching and ShowResultRange share the result line.
 */
#include "capture/gallery/GalleryDialogBar1.h"
#include "platform/base/QtString.h"

#include "capture/gallery/FlickrClient.h"
#include "capture/gallery/GalleryLists.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStyle>
#include <QToolButton>

namespace {

// A page button whose double click goes to the first or last page.
class CPageButton : public QToolButton {
public:
    using QToolButton::QToolButton;
    std::function<void()> onDoubleClick;

protected:
    // A double click arrives after its first click has already fired, so the page steps once and
    // then jumps. The base class would treat this event as a second press, and the release would
    // step the page again.
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        if (onDoubleClick && event->button() == Qt::LeftButton)
            onDoubleClick();
        else
            QToolButton::mouseDoubleClickEvent(event);
    }
};

} // namespace

CGalleryDialogBar1::CGalleryDialogBar1(CGalleryLists& lists, QWidget* parent)
    : QWidget(parent)
    , m_lists(lists)
{
    setObjectName(QStringLiteral("SearchBar"));
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    m_combo = new QComboBox(this);
    m_combo->setObjectName(QStringLiteral("IDC_SEARCH"));
    m_combo->setEditable(true);
    // The combo box must not add entries on Return; AddToSearchHistory does it once the text is
    // known to be new.
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    m_menuButton = new QToolButton(this);
    m_menuButton->setObjectName(QStringLiteral("IDC_SEARCH_MENU"));
    m_menuButton->setIcon(QApplication::style()->standardIcon(QStyle::SP_FileDialogContentsView));
    m_menuButton->setPopupMode(QToolButton::MenuButtonPopup);
    auto* previous = new CPageButton(this);
    auto* next = new CPageButton(this);
    m_previous = previous;
    m_next = next;
    m_previous->setObjectName(QStringLiteral("IDC_PREVIOUS_PAGE"));
    m_next->setObjectName(QStringLiteral("IDC_NEXT_PAGE"));
    m_previous->setIcon(QApplication::style()->standardIcon(QStyle::SP_ArrowLeft));
    m_next->setIcon(QApplication::style()->standardIcon(QStyle::SP_ArrowRight));
    m_range = new QLineEdit(this);
    m_range->setObjectName(QStringLiteral("IDC_RESULT_RANGE"));
    m_range->setReadOnly(true);
    m_range->setAlignment(Qt::AlignCenter);
    m_range->setFrame(false);
    layout->addWidget(m_combo, 0, 0, 1, 2);
    layout->addWidget(m_menuButton, 0, 2);
    m_busy = new QProgressBar(this);
    m_busy->setObjectName(QStringLiteral("SearchProgress"));
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setMaximumHeight(8);
    m_busy->hide();
    m_cancel = new QToolButton(this);
    m_cancel->setObjectName(QStringLiteral("IDC_CANCEL_SEARCH"));
    m_cancel->setText(QStringLiteral("Cancel"));
    m_cancel->setToolTip(QStringLiteral("Stop the search"));
    m_cancel->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_cancel->hide();
    layout->addWidget(m_previous, 1, 0, Qt::AlignLeft);
    layout->addWidget(m_range, 1, 1);
    layout->addWidget(m_next, 1, 2, Qt::AlignRight);
    layout->addWidget(m_busy, 2, 0, 1, 2);
    layout->addWidget(m_cancel, 2, 2, Qt::AlignRight);
    layout->setColumnStretch(1, 1);

    for (const CString& text : m_lists.SearchHistory())
        m_combo->addItem(ToQString(text));
    // Adding the first entry to an empty combo box selects it and fills the field, so the field is
    // emptied again.
    m_combo->setEditText(QString());

    auto* menu = new QMenu(this);
    QAction* fullText = menu->addAction(QStringLiteral("Search Full Text"));
    QAction* tagsOnly = menu->addAction(QStringLiteral("Search Tags Only"));
    fullText->setCheckable(true);
    tagsOnly->setCheckable(true);
    fullText->setChecked(true);
    menu->addSeparator();
    QAction* clear = menu->addAction(QStringLiteral("Clear Recent Searches"));
    m_menuButton->setMenu(menu);
    auto ctrl = [] { return (QApplication::keyboardModifiers() & Qt::ControlModifier) != 0; };
    connect(fullText, &QAction::triggered, this, [this, fullText, tagsOnly, ctrl] {
        ChooseSearchType(0, ctrl());
        // Choosing the item that is already checked unchecks it, so both marks are set outright.
        // setChecked emits no triggered signal, so this does not loop.
        fullText->setChecked(true);
        tagsOnly->setChecked(false);
    });
    connect(tagsOnly, &QAction::triggered, this, [this, fullText, tagsOnly, ctrl] {
        ChooseSearchType(1, ctrl());
        fullText->setChecked(false);
        tagsOnly->setChecked(true);
    });
    connect(clear, &QAction::triggered, this, &CGalleryDialogBar1::ClearSearchHistory);
    connect(m_menuButton, &QToolButton::clicked, this, [this] {
        if (onSearch)
            onSearch(false);
    });
    connect(m_combo, qOverload<int>(&QComboBox::activated), this, [this](int) {
        if (onSearch)
            onSearch(true);
    });
    connect(m_combo->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (onSearch)
            onSearch(false);
    });
    connect(m_cancel, &QToolButton::clicked, this, [this] {
        if (onCancelSearch)
            onCancelSearch();
    });
    connect(m_previous, &QToolButton::clicked, this, [this] {
        if (onPreviousPage)
            onPreviousPage();
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        if (onNextPage)
            onNextPage();
    });
    previous->onDoubleClick = [this] {
        if (onFirstPage)
            onFirstPage();
    };
    next->onDoubleClick = [this] {
        if (onLastPage)
            onLastPage();
    };
}

QString CGalleryDialogBar1::SearchText() const { return m_combo->currentText(); }

// Only stores the type for a later search to read. The licence switch is static in CFlickrClient,
// so it is not tied to this bar, and a second choice with Ctrl flips it back.
void CGalleryDialogBar1::ChooseSearchType(int type, bool ctrlHeld)
{
    m_nSearchType = type;
    if (ctrlHeld)
        CFlickrClient::SetAllLicences(!CFlickrClient::AllLicences());
}

bool CGalleryDialogBar1::AddToSearchHistory(bool fromHistory)
{
    // A picked entry is read from the current row; for typed text, or with no current row, the
    // field counts.
    const QString text = fromHistory && m_combo->currentIndex() >= 0 ? m_combo->itemText(m_combo->currentIndex())
                                                                     : m_combo->currentText();
    m_combo->setEditText(text);
    // Empty text and text already in the history stop here, before the combo box gets a second
    // copy. With cat and dog listed, a new sun makes it sun, cat, dog.
    if (text.isEmpty() || !m_lists.AddSearchHistory(FromQString(text)))
        return false;
    m_combo->insertItem(0, text);
    // Inserting at the top shifts the current row down, so row 0 is selected again. This emits no
    // activated signal and so starts no search.
    m_combo->setCurrentIndex(0);
    return true;
}

void CGalleryDialogBar1::ClearSearchHistory()
{
    // clear also empties the field, so its text is kept aside and put back.
    const QString text = m_combo->currentText();
    m_combo->clear();
    m_combo->setEditText(text);
    m_lists.ClearSearchHistory();
}

// Above 1000 the total is not spelled out; exactly 1000 still is. Otherwise the last number is cut
// to the total: 101, 150 and 120 give "101-120 of 120".
void CGalleryDialogBar1::ShowResultRange(int first, int last, int total)
{
    if (total > 1000)
        m_range->setText(QStringLiteral("%1-%2 of 1000+").arg(first).arg(last));
    else if (total <= 0)
        m_range->setText(QStringLiteral("No images found"));
    else
        m_range->setText(QStringLiteral("%1-%2 of %3").arg(first).arg(std::min(last, total)).arg(total));
}

void CGalleryDialogBar1::ShowSearching(bool searching)
{
    // Ending a search clears the line only while it still says "Searching...", so a range put
    // there meanwhile stays.
    if (searching)
        m_range->setText(QStringLiteral("Searching..."));
    else if (m_range->text() == QStringLiteral("Searching..."))
        m_range->clear();
    m_busy->setVisible(searching);
    m_cancel->setVisible(searching);
    m_previous->setEnabled(!searching);
    m_next->setEnabled(!searching);
}

QString CGalleryDialogBar1::ResultText() const { return m_range->text(); }
