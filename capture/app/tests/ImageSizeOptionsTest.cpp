// The Image Size options page: fractions of the board shown in pixels, kept together on request.
#include "capture/app/ImageSizeOptions.h"
#include "capture/app/ProfileStore.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "platform/ui/DialogControl.h"

#include <gtest/gtest.h>

namespace {

// Drives the options page through its control ids as a user would, then reads the settings back to
// see what OnOK wrote. The fixture points the settings at a file in a new temporary folder, so a
// test begins with nothing stored and the page falls back to the board size it is given.
template <typename Widget> Widget* Control(QWidget& page, int id) { return FindDialogControl<Widget>(page, id); }

class ImageSizeOptionsTest : public ::testing::Test {
protected:
    ImageSizeOptionsTest()
    {
        settings.Configure(CString(u"Kavro"), CString(u"Tavrin"), (dir.path() + "/user.hive").toStdString());
    }
    // Declared before settings, so the folder is destroyed after the store that was pointed at a
    // file in it.
    QTemporaryDir dir;
    CProfileStore settings;
};

TEST_F(ImageSizeOptionsTest, AWidthSetsBothFractionsWhileTheAspectIsKept)
{
    // Without a setting, the board's own size.
    CImageSizeOptions page(settings, CSize(1600, 1200));
    EXPECT_EQ(Control<QLineEdit>(page, 1192)->text(), "1600");
    EXPECT_EQ(Control<QLineEdit>(page, 1193)->text(), "1200");
    Control<QLineEdit>(page, 1192)->setText("800");
    // 800 of 1600 is one half, so the height follows at once to 1200 / 2 = 600, before OnOK.
    EXPECT_EQ(Control<QLineEdit>(page, 1193)->text(), "600");
    ASSERT_TRUE(page.OnOK());
    CString width, height;
    settings.ReadString(u"Settings", u"SaveAsImageWidth", width);
    settings.ReadString(u"Settings", u"SaveAsImageHeight", height);
    // The store holds the share of the board as text with four decimals, not the pixels.
    EXPECT_EQ(width, CString(u"0.5000"));
    EXPECT_EQ(height, CString(u"0.5000"));
}

TEST_F(ImageSizeOptionsTest, SizesOutsideTheLimitsWriteNothingAndDefaultsComeBack)
{
    CImageSizeOptions page(settings, CSize(1000, 750));
    std::vector<QString> messages;
    page.SetMessageSink([&](const QString& text) { messages.push_back(text); });
    // Without this a new width would move the height too; now 750 stays put and the width alone is
    // out of range.
    Control<QCheckBox>(page, 1134)->setChecked(false);
    // One below the lower limit, one above the upper and one that is no number; each refusal gives
    // one message, hence three.
    for (const char* bad : { "49", "5001", "x" }) {
        Control<QLineEdit>(page, 1192)->setText(bad);
        EXPECT_FALSE(page.OnOK()) << bad;
    }
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "Image width and height should be from 50 to 5000.");
    CString stored;
    settings.ReadString(u"Settings", u"SaveAsImageWidth", stored);
    EXPECT_TRUE(stored.IsEmpty());
    // The button restores the board's size and also checks the box that was cleared above.
    Control<QPushButton>(page, 1188)->click();
    EXPECT_EQ(Control<QLineEdit>(page, 1192)->text(), "1000");
    EXPECT_EQ(Control<QLineEdit>(page, 1193)->text(), "750");
    EXPECT_TRUE(Control<QCheckBox>(page, 1134)->isChecked());
}

} // namespace
