// The "Send" dialog driven by its control ids: paged formats show the paper controls, custom
// sizes are checked, ranges are checked.
#include "capture/app/DlgSendAs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "platform/ui/DialogControl.h"

#include <gtest/gtest.h>

namespace {

// Controls are looked up by number, so the test depends on the dialog's ids and on the order of
// entries in its lists, not on captions.
TEST(SendAsDialog, PagedFormatsAskThePaperAndCustomSizesAreChecked)
{
    std::vector<QString> messages;
    CDlgSendAs dialog(5);
    dialog.SetMessageSink([&](const QString& text) { messages.push_back(text); });
    // isVisible() is true only when every parent is shown too. Without this call the check for
    // hidden paper controls would pass for nothing and the one for visible controls would fail.
    dialog.show();
    auto* format = FindDialogControl<QComboBox>(dialog, 1123);
    auto* paper = FindDialogControl<QComboBox>(dialog, 1237);
    auto* unit = FindDialogControl<QComboBox>(dialog, 1239);
    auto* width = FindDialogControl<QLineEdit>(dialog, 1026);
    auto* height = FindDialogControl<QLineEdit>(dialog, 1105);
    EXPECT_FALSE(paper->isVisible()); // the document file has no paper
    format->setCurrentIndex(CDlgSendAs::kMetafile);
    EXPECT_TRUE(paper->isVisible());
    EXPECT_EQ(FindDialogControl<QLabel>(dialog, 1236)->text(), "&Fit To Size:");
    format->setCurrentIndex(CDlgSendAs::kJpeg);
    EXPECT_FALSE(paper->isVisible());
    format->setCurrentIndex(CDlgSendAs::kVectorPdf);
    EXPECT_EQ(FindDialogControl<QLabel>(dialog, 1236)->text(), "PD&F Paper Size:");

    paper->setCurrentIndex(4); // A4
    // A4 is 210 by 297 mm: 210 / 25.4 = 8.27 and 297 / 25.4 = 11.69, each shown with one decimal.
    EXPECT_EQ(width->text(), "8.3");
    EXPECT_EQ(height->text(), "11.7");
    EXPECT_FALSE(width->isEnabled());
    unit->setCurrentIndex(1);
    // The size is not worked out from the rounded text, since 8.3 * 25.4 would give 210.8.
    EXPECT_EQ(width->text(), "210.0");
    if (qEnvironmentVariableIsSet("KAVRO_KEEP_DIALOG"))
        dialog.grab().save(qEnvironmentVariable("KAVRO_KEEP_DIALOG"));

    paper->setCurrentIndex(10); // Custom, in inches
    unit->setCurrentIndex(0);
    EXPECT_TRUE(width->isEnabled());
    // Just under the lower limit, while the height is valid, so one bad side is enough for a
    // refusal.
    width->setText("0.39");
    height->setText("5");
    FindDialogControl<QPushButton>(dialog, 1)->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
        "The width and height of the custom paper size must be between 0.4 inch (10.0 mm) and "
        "200.0 inch (5080.0 mm).");
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    // The limit itself is allowed. The height keeps the 5 typed before the refusal.
    width->setText("0.4");
    FindDialogControl<QPushButton>(dialog, 1)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The getters answer in millimetres whatever unit is shown: 0.4 * 25.4 = 10.16 and 5 * 25.4 =
    // 127.
    EXPECT_NEAR(dialog.GetPageWidth(), 10.16, 1e-9);
    EXPECT_NEAR(dialog.GetPageHeight(), 127.0, 1e-9);
}

TEST(SendAsDialog, RangesOutsideTheDocumentAreRefused)
{
    std::vector<QString> messages;
    CDlgSendAs dialog(5);
    dialog.SetMessageSink([&](const QString& text) { messages.push_back(text); });
    FindDialogControl<QRadioButton>(dialog, 1103)->setChecked(true);
    FindDialogControl<QLineEdit>(dialog, 1025)->setText("3");
    FindDialogControl<QLineEdit>(dialog, 1104)->setText("9");
    FindDialogControl<QPushButton>(dialog, 1)->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].startsWith("First and last page numbers must be from 1 to 5"));
    // Only the last page is corrected. The first stays at 3, and the range 3 to 5 may end on the
    // document's last page.
    FindDialogControl<QLineEdit>(dialog, 1104)->setText("5");
    FindDialogControl<QPushButton>(dialog, 1)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetRangeChoice(), 2);
    EXPECT_EQ(dialog.GetLastPage(), 5);
}

} // namespace
