// The Page Setup dialog reads and writes the header and footer setting.
#include "capture/app/PageSetupDlg.h"
#include "capture/app/ProfileStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>

#include "platform/ui/DialogControl.h"

#include <gtest/gtest.h>

namespace {

// Runs the Page Setup dialog on a settings store in a temporary folder, works its controls by
// number, and reads the stored string back to see what Cancel and OK each leave there.
TEST(PageSetupDlg, ShowsTheSettingAndWritesTheChoiceOnOkOnly)
{
    QTemporaryDir dir;
    CProfileStore settings;
    settings.Configure(CString(u"Kavro"), CString(u"Tavrin"), (dir.path() + "/user.hive").toStdString());
    {
        CPageSetupDlg dialog(settings);
        EXPECT_EQ(dialog.SettingText(), "0eiacaa"); // the default without a setting
        EXPECT_FALSE(FindDialogControl<QCheckBox>(dialog, 1217)->isChecked());
    }
    settings.WriteString(u"Settings", u"PageSetupParams", u"1bzbbbb");
    CPageSetupDlg dialog(settings);
    EXPECT_TRUE(FindDialogControl<QCheckBox>(dialog, 1217)->isChecked());
    EXPECT_EQ(FindDialogControl<QComboBox>(dialog, 1210)->currentIndex(), 0); // 'z' shows as the empty cell
    FindDialogControl<QComboBox>(dialog, 1213)->setCurrentIndex(11);
    FindDialogControl<QCheckBox>(dialog, 1217)->setChecked(false);
    FindDialogControl<QPushButton>(dialog, 2)->click();
    CString stored;
    settings.ReadString(u"Settings", u"PageSetupParams", stored);
    EXPECT_EQ(stored, CString(u"1bzbbbb")); // Cancel writes nothing
    // Cancel leaves the edits in the controls of this object, so OK on the same dialog can still
    // write them.
    FindDialogControl<QPushButton>(dialog, 1)->click();
    settings.ReadString(u"Settings", u"PageSetupParams", stored);
    // The cleared check box turns the leading 1 into 0, the z comes back as a, the letter of the
    // empty cell, and index 11 becomes l, eleven letters after a.
    EXPECT_EQ(stored, CString(u"0babblb"));
    if (qEnvironmentVariableIsSet("KAVRO_KEEP_DIALOG"))
        dialog.grab().save(qEnvironmentVariable("KAVRO_KEEP_DIALOG"));
}

} // namespace
