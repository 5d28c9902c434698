// The go-to-page and hyperlink dialogs: typed page numbers are checked before anything moves,
// and a link is written in its kind's form, or the dialog stays with the reason.
#include "capture/document/GoToPageLink.h"
#include "capture/view/AddHyperlinkDlg.h"
#include "capture/view/GotoPageDlg.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QRadioButton>

#include <optional>

namespace {

TEST(GotoPageDlg, OnlyANumberFromOneToTheCountIsAccepted)
{
    struct Case {
        const char* text;
        std::optional<int> page;
    } const cases[] = {
        { "3", 3 },
        { " 12 ", 12 },
        { "1", 1 },
        { "0", std::nullopt },
        { "13", std::nullopt },
        { "-2", std::nullopt },
        { "+2", std::nullopt },
        { "2x", std::nullopt },
        { "4294967298", std::nullopt }, // would wrap to 2 in 32 bits
        { "99999999999999999999", std::nullopt },
        { "", std::nullopt },
    };
    // Every text is checked against a count of 12, so 12 is the last page accepted and 13 the
    // first refused. Blanks around the number are allowed, a sign is not, even in front of a page
    // that exists.
    for (const Case& c : cases)
        EXPECT_EQ(CGotoPageDlg::ParsePageNumber(QString::fromLatin1(c.text), 12), c.page) << c.text;

    CGotoPageDlg dialog(2, 12, nullptr);
    dialog.NumberEdit()->setText(QStringLiteral("40"));
    dialog.accept();
    // A QDialog's result is Rejected until it finishes, so this value after accept() means that 40
    // was refused and the dialog did not close.
    EXPECT_EQ(dialog.result(), QDialog::Rejected) << "stays open";
    dialog.NumberEdit()->setText(QStringLiteral("7"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetPageNumber(), 7);
}

TEST(AddHyperlinkDlg, EachKindWritesItsFormAndBadTextKeepsTheDialogOpen)
{
    // The ids are out of numeric order, so an id cannot be mistaken for a page number: 17 is the
    // second page. The link made on accepting must carry the id 17 again, not the position 2.
    const std::vector<int32_t> ids { 5, 17, 9 };
    // A page link presets the page kind with the page's number.
    CAddTextHyperlinkDlg page(1, ids, MakeGoToPageLink(17), nullptr);
    EXPECT_EQ(page.GetKind(), CAddTextHyperlinkDlg::kPage);
    page.accept();
    EXPECT_EQ(page.GetLink(), MakeGoToPageLink(17));

    CAddTextHyperlinkDlg web(1, ids, CString(), nullptr);
    auto* text = web.findChild<QLineEdit*>(QStringLiteral("IDC_WEB_TEXT"));
    ASSERT_NE(text, nullptr);
    // An address of another scheme is refused with a message. The same dialog then takes a
    // corrected text, so a refusal must leave it usable.
    text->setText(QStringLiteral("mailto:someone@example.org"));
    web.accept();
    EXPECT_EQ(web.result(), QDialog::Rejected);
    EXPECT_TRUE(web.Message().startsWith(QStringLiteral("This is not a correct hyperlink.")));
    // The blank in front and the one inside are there to show that accepting neither trims nor
    // escapes the text.
    text->setText(QStringLiteral(" www.example.org/a b"));
    web.accept();
    EXPECT_EQ(web.result(), QDialog::Accepted);
    EXPECT_EQ(web.GetLink(), CString(u" www.example.org/a b")) << "kept as typed";

    CAddTextHyperlinkDlg file(1, ids, CString(u"file:///home/notes.txt"), nullptr);
    EXPECT_EQ(file.GetKind(), CAddTextHyperlinkDlg::kFile);
    file.accept();
    EXPECT_EQ(file.GetLink(), CString(u"file:///home/notes.txt"));
    // The first accept() has already set the result to Accepted, so the result could not show this
    // refusal. The message is checked instead.
    file.findChild<QLineEdit*>(QStringLiteral("IDC_FILE_TEXT"))->setText(QString());
    file.accept();
    EXPECT_FALSE(file.Message().isEmpty());

    // Remove Hyperlink answers OK with no link.
    CAddTextHyperlinkDlg remove(1, ids, CString(u"http://example.org"), nullptr);
    auto* button = remove.findChild<QAbstractButton*>(QStringLiteral("IDC_REMOVE_HYPERLINK"));
    ASSERT_NE(button, nullptr);
    // click() runs the connected handler before it returns, so the result can be read at once
    // without an event loop. Accepted with an empty link is what tells removing a link from
    // cancelling, which ends as Rejected.
    button->click();
    EXPECT_EQ(remove.result(), QDialog::Accepted);
    EXPECT_TRUE(remove.GetLink().IsEmpty());
}

} // namespace
