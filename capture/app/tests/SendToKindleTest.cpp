// The Send To Kindle dialog driven by its control ids, and the mail program's argument vector.
#include "capture/app/DlgSendToKindle.h"
#include "capture/app/MailHandler.h"
#include "capture/app/ProfileStore.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include "platform/ui/DialogControl.h"

#include <gtest/gtest.h>

namespace {

// Gives each test a settings store on a hive file of its own, so nothing confirmed in one test
// shows up in another.
class SendToKindleTest : public ::testing::Test {
protected:
    SendToKindleTest()
    {
        settings.Configure(CString(u"Kavro"), CString(u"Tavrin"), (dir.path() + "/user.hive").toStdString());
    }
    // Declared before the store because members are built in this order and destroyed in reverse:
    // the folder exists before the store is configured and is removed only after the store is
    // gone.
    QTemporaryDir dir;
    CProfileStore settings;
};

TEST_F(SendToKindleTest, ConfirmsOnlyAValidRangeAndAnAddressAndRemembersThem)
{
    std::vector<QString> messages;
    {
        CDlgSendToKindle dialog(5, settings);
        dialog.SetMessageSink([&](const QString& text) { messages.push_back(text); });
        FindDialogControl<QRadioButton>(dialog, 1103)->setChecked(true);
        // The page fields open up with the range button, so this choice has to come before the
        // typing.
        EXPECT_TRUE(FindDialogControl<QLineEdit>(dialog, 1025)->isEnabled());
        struct Case {
            const char* first;
            const char* last;
        };
        // One case for each way a range can fail in a five-page document: first after last, first
        // below 1, and last above 5.
        for (const Case& c : { Case { "3", "2" }, Case { "0", "1" }, Case { "1", "6" } }) {
            FindDialogControl<QLineEdit>(dialog, 1025)->setText(c.first);
            FindDialogControl<QLineEdit>(dialog, 1104)->setText(c.last);
            FindDialogControl<QPushButton>(dialog, 1)->click();
            // back() on an empty vector is undefined, so the test has to stop here if no message
            // came.
            ASSERT_FALSE(messages.empty());
            EXPECT_TRUE(messages.back().startsWith("First and last page numbers must be from 1 to 5"));
            EXPECT_EQ(dialog.result(), QDialog::Rejected);
        }
        // With a valid range the same button now gets as far as the address, which is still empty.
        // The two complaints come one at a time, range first.
        FindDialogControl<QLineEdit>(dialog, 1025)->setText("2");
        FindDialogControl<QLineEdit>(dialog, 1104)->setText("4");
        FindDialogControl<QPushButton>(dialog, 1)->click();
        EXPECT_EQ(messages.back(), "Please enter your Kindle e-mail address.");
        EXPECT_EQ(dialog.result(), QDialog::Rejected);

        FindDialogControl<QLineEdit>(dialog, 1479)->setText("reader@example.com");
        FindDialogControl<QComboBox>(dialog, 1482)->setCurrentIndex(CDlgSendToKindle::kFormatJpeg);
        FindDialogControl<QPushButton>(dialog, 1)->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.GetRangeChoice(), 2);
        EXPECT_EQ(dialog.GetFirstPage(), 2);
        EXPECT_EQ(dialog.GetLastPage(), 4);
    }
    // The next dialog starts with what was confirmed.
    CDlgSendToKindle next(1, settings);
    // This dialog shares only the settings store with the one before it, so the address and format
    // must have travelled through the store.
    EXPECT_EQ(FindDialogControl<QLineEdit>(next, 1479)->text(), "reader@example.com");
    EXPECT_EQ(FindDialogControl<QComboBox>(next, 1482)->currentIndex(), CDlgSendToKindle::kFormatJpeg);
    // A one-page document offers only "All".
    EXPECT_FALSE(FindDialogControl<QRadioButton>(next, 1102)->isEnabled());
    EXPECT_FALSE(FindDialogControl<QRadioButton>(next, 1103)->isEnabled());
    if (qEnvironmentVariableIsSet("KAVRO_KEEP_DIALOG"))
        next.grab().save(qEnvironmentVariable("KAVRO_KEEP_DIALOG"));
}

TEST(MailHandler, EachPieceIsItsOwnArgumentAndOddAddressesAreRefused)
{
    // The subject stays one element with its semicolon and spaces, as does the path with a space,
    // so nothing is split into further words. The empty body adds no option at all, and the
    // address comes last.
    EXPECT_EQ(CMailHandler::Arguments("a@b.org", "Pages; rm -rf ~", "", { "/tmp/x y.pdf" }),
        (QStringList { "--utf8", "--subject", "Pages; rm -rf ~", "--attach", "/tmp/x y.pdf", "a@b.org" }));
    EXPECT_TRUE(CMailHandler::IsPlainAddress("first.last+tag@mail.example.org"));
    // A leading dash would read as an option to the mail program, while ? and & could add fields
    // such as an attachment or a copy to a mail address. Spaces and an empty address are refused
    // too.
    for (const char* odd : { "--help", "a@b.org?attach=/etc/passwd", "a@b.org&cc=x@y.z", "a b@c.d", "" })
        EXPECT_FALSE(CMailHandler::IsPlainAddress(odd)) << odd;
    // Start applies a check of its own: an address with a leading dash gives a null result.
    EXPECT_EQ(CMailHandler::Start("-x@y.z", "s", "b", {}, nullptr), nullptr);
}

} // namespace
