/*
 * Runs the dialog through a table of inputs and checks which are refused, and with what message,
 * when it is accepted. Message boxes are diverted to a responder that records their text, so
 * nothing waits for a user. A last step checks the name taken from a browsed folder.
 */
#include "capture/gallery/AddDirectoryDlg.h"
#include "GalleryTestSupport.h"
#include "capture/gallery/GalleryLists.h"
#include "platform/ui/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace gallery_test;

TEST(AddDirectoryDlg, NamesLocationsAndTemplateFilesAreCheckedBeforeOk)
{
    QTemporaryDir folder;
    CForgetfulUserSettings user;
    CGalleryLists lists(user);
    lists.AddImageDirectory(GalleryFolders, u"Clip Art", C(folder.path()), -1, false);
    // This file and the Clip Art entry above are what the names in the table collide with.
    QFile(folder.filePath("Lesson 1.tsb")).open(QIODevice::WriteOnly);
    std::vector<QString> shown;
    int answer = IDNO;
    const auto previous = CMessageBox::SetResponder([&](const CString& text, UINT) {
        shown.push_back(QString::fromStdU16String(std::u16string(text.GetString(), text.GetLength())));
        return answer;
    });

    struct SCase {
        int mode;
        const char* name;
        QString location;
        const char* refusal; // empty: accepted
    };
    // The third case shows that nicknames differing only in capitals count as different. An empty
    // location is refused in mode 1 but accepted in modes 0 and 2.
    const SCase cases[] = {
        { 1, "", folder.path(), "Please enter the nickname." },
        { 1, "Clip Art", folder.path(), "This nickname is already in use." },
        { 1, "clip art", folder.path(), "" },
        { 1, "Maps", "", "Please enter the location." },
        { 1, "Maps", folder.filePath("missing"), "Invalid gallery location." },
        { 0, "Birds", "", "" },
        { 2, "Lesson 1", "", "The file Lesson 1 already exists." },
        { 2, "Lesson.final", "", "" },
        { 2, "../escape", "", "A template name cannot contain" },
    };
    for (const SCase& c : cases) {
        shown.clear();
        CAddDirectoryDlg dialog(lists);
        dialog.SetMode(c.mode);
        dialog.SetTemplateFolder(C(folder.path()));
        dialog.findChild<QLineEdit*>("IDC_NAME")->setText(c.name);
        dialog.findChild<QLineEdit*>("IDC_LOCATION")->setText(c.location);
        dialog.accept();
        if (*c.refusal) {
            ASSERT_EQ(shown.size(), 1u) << c.name;
            // Only the start is compared, so the table can leave out the rest of a long message.
            EXPECT_TRUE(shown[0].startsWith(c.refusal)) << qPrintable(shown[0]);
            EXPECT_NE(dialog.result(), QDialog::Accepted) << c.name;
        } else {
            EXPECT_TRUE(shown.empty()) << c.name;
            EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.name;
            if (c.mode == 0) {
                EXPECT_EQ(dialog.m_strLocation, CString(u"Favorites"));
            }
        }
    }

    CAddDirectoryDlg browse(lists);
    browse.SetName(u"typed");
    // The path ends in a dot, yet the name must become the folder's own, replacing the typed one.
    browse.TakeBrowsedFolder(folder.filePath("."));
    EXPECT_EQ(browse.m_strName, C(QFileInfo(folder.path()).fileName()));
    // The responder refers to local variables of this test, so the earlier one is put back before
    // they go.
    CMessageBox::SetResponder(previous);
}
