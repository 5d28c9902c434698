// The multi-page import dialog driven by its control ids: what it proposes, what it refuses, and
// the answer the import reads from it.
#include "capture/app/AppImportDialogs.h"
#include "capture/app/MultipageMeetingImportDlg.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "platform/ui/DialogControl.h"

#include <gtest/gtest.h>

namespace {

// Checks the import dialog at two levels: built directly, to see what it proposes, and through
// CAppImportDialogs, whose callback plays the user and returns the dialog's result. The numbers
// passed after the path are the file's page count, the current meeting's page count and the
// proposed target page. An accepted run fills the SImportChoice that the import reads; a rejected
// one makes ChooseImportPages return false.
TEST(ImportDialog, ProposesTheWholeFileAfterTheCurrentPage)
{
    // The proposed target is brought into the meeting's pages, here 1 to 3: 0 becomes 1, 9 becomes
    // 3 and 3 stays. The extension picks the caption whatever its case.
    const struct {
        const char* path;
        int proposed;
        int target;
        const char* caption;
    } cases[] = {
        { "/tmp/x/Notes.WBD", 3, 3, "Whiteboard File Import" },
        { "/tmp/x/Notes.qsa", 0, 1, "Quosta File Import" },
        { "C:\\x\\Notes.wbd", 9, 3, "Whiteboard File Import" },
    };
    for (const auto& c : cases) {
        CMultipageMeetingImportDlg dialog(c.path, 5, 3, c.proposed);
        EXPECT_EQ(FindDialogControl<QSpinBox>(dialog, 1144)->value(), 1) << c.path;
        EXPECT_EQ(FindDialogControl<QSpinBox>(dialog, 1146)->value(), 5) << c.path;
        EXPECT_EQ(FindDialogControl<QSpinBox>(dialog, 1138)->value(), c.target) << c.path;
        EXPECT_TRUE(FindDialogControl<QRadioButton>(dialog, 1300)->isChecked()) << c.path;
        EXPECT_EQ(dialog.windowTitle(), c.caption) << c.path;
        EXPECT_EQ(FindDialogControl<QLabel>(dialog, 1135)->text(),
            QStringLiteral("The meeting file '%1' contains 5 page(s).")
                .arg(CMultipageMeetingImportDlg::GetFileNameFromPath(c.path)));
        EXPECT_EQ(FindDialogControl<QLabel>(dialog, 1136)->text(), "The current meeting contains 3 page(s).");
    }
}

TEST(ImportDialog, RefusesABackwardRangeAndTellsTheImportWhatWasChosen)
{
    std::vector<QString> messages;
    SImportChoice choice;
    CAppImportDialogs dialogs(nullptr, [&](CMultipageMeetingImportDlg& dialog) {
        dialog.SetMessageSink([&](const QString& text) { messages.push_back(text); });
        FindDialogControl<QSpinBox>(dialog, 1144)->setValue(4);
        FindDialogControl<QSpinBox>(dialog, 1146)->setValue(2);
        // Button 1 is OK. The range 4 to 2 runs backward, so the click gives a message and does
        // not accept; the same dialog can then be corrected and confirmed.
        FindDialogControl<QPushButton>(dialog, 1)->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        FindDialogControl<QSpinBox>(dialog, 1144)->setValue(2);
        FindDialogControl<QSpinBox>(dialog, 1146)->setValue(3);
        FindDialogControl<QSpinBox>(dialog, 1138)->setValue(2);
        // The alternative to 1300, which is checked by default; choosing it is what makes
        // choice.after false below.
        FindDialogControl<QRadioButton>(dialog, 1425)->setChecked(true);
        FindDialogControl<QPushButton>(dialog, 1)->click();
        return dialog.result();
    });
    ASSERT_TRUE(dialogs.ChooseImportPages(u"/tmp/five.wbd", 5, 3, 3, choice));
    // A single message: the refused click gave it, and the corrected range 2 to 3 went through
    // without another.
    EXPECT_EQ(messages, (std::vector<QString> { "Incorrect page range or page number" }));
    EXPECT_EQ(choice.first, 2);
    EXPECT_EQ(choice.last, 3);
    EXPECT_EQ(choice.targetPage, 2);
    EXPECT_FALSE(choice.after);

    CAppImportDialogs cancelling(nullptr, [](CMultipageMeetingImportDlg&) { return int(QDialog::Rejected); });
    EXPECT_FALSE(cancelling.ChooseImportPages(u"/tmp/five.wbd", 5, 3, 3, choice));
}

} // namespace
