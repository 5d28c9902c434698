/*
 * Checks the document camera view against a test pattern device, so no real hardware is needed.
 * The view reaches its surroundings through callbacks that the tests fill in: where the device
 * list comes from, where pictures go and how messages are shown. A test sets the callbacks, starts
 * the camera, issues commands and then looks at what was collected, so a callback has to be in
 * place before the call that uses it. The settings test leaves the view out and works on a camera
 * and its dialog directly.
 */
#include "capture/gallery/DocCamView.h"
#include "GalleryTestSupport.h"
#include "capture/gallery/CameraSettingsDlg.h"
#include "capture/gallery/TestPatternCamera.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QSlider>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace gallery_test;

namespace {

std::vector<SDocCamDevice> TestDevices() { return { { "Test Pattern Camera", 0, 0, "test:pattern" } }; }

} // namespace

TEST(DocCamView, DeviceIdsComeFromTheDevicePath)
{
    // In the second path the product field ends in '#' instead of '&'; its product is expected as
    // 0 while the vendor is still read, with an upper-case prefix. A path without ids gives 0 for
    // both.
    const struct {
        const char* path;
        int vendor, product;
    } cases[] = {
        { "\\\\?\\usb#vid_eb1a&pid_56af&mi_00#6&1234", 0xEB1A, 0x56AF },
        { "/dev/video0?VID_046d&PID_0825#", 0x046D, 0 },
        { "/dev/video2", 0, 0 },
    };
    for (const auto& c : cases) {
        // Starting at -1 shows that a 0 was written by the function and not left over.
        int vendor = -1, product = -1;
        ParseDeviceIds(QString::fromLatin1(c.path), vendor, product);
        EXPECT_EQ(vendor, c.vendor) << c.path;
        EXPECT_EQ(product, c.product) << c.path;
    }
}

TEST(DocCamView, PicturesGoToThePageOrIntoTheGalleryWithoutTheGrid)
{
    QTemporaryDir folder;
    CDocCamView view(false);
    view.enumerateDevices = &TestDevices;
    std::vector<std::pair<QImage, bool>> added;
    view.onAddPicture = [&](const QImage& picture, bool background) { added.emplace_back(picture, background); };
    // The test never creates this subfolder, so that is left to the view.
    view.galleryFolder = [&] { return folder.filePath("Document Camera"); };
    QStringList saved;
    view.onGalleryPictureSaved = [&](const QString& file) { saved << file; };
    ASSERT_TRUE(view.StartWithDevice(1));

    // With the grid off the picture is handed over inside RunCommand itself: no Tick is needed
    // before the count is checked.
    view.RunCommand(CDocCamView::kAddAsObject);
    view.RunCommand(CDocCamView::kAddAsBackground);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_FALSE(added[0].second);
    EXPECT_TRUE(added[1].second);
    EXPECT_EQ(added[0].first.size(), QSize(1280, 720));

    view.RunCommand(CDocCamView::kAddToGallery);
    view.RunCommand(CDocCamView::kAddToGallery); // within the same second: a second file
    ASSERT_EQ(saved.size(), 2);
    EXPECT_NE(saved[0], saved[1]);
    EXPECT_EQ(QImageReader(saved[0]).size(), QSize(1280, 720));

    // With the grid on, the picture waits for the next tick and carries no grid.
    view.SetGrid(true);
    view.RunCommand(CDocCamView::kAddAsObject);
    EXPECT_EQ(added.size(), 2u);
    view.Tick();
    ASSERT_EQ(added.size(), 3u);
    // 1280 / 12 is 106 in integer arithmetic, the column where the first grid line would fall, and
    // 126 is well clear of it. Equal pixels mean that nothing was drawn over the picture.
    EXPECT_EQ(added[2].first.pixel(1280 / 12, 10), added[2].first.pixel(1280 / 12 + 20, 10)); // no grid line

    QImage recorded(320, 240, QImage::Format_RGB32);
    EXPECT_TRUE(view.GetFrameImage(recorded));
    view.StopCamera();
    EXPECT_FALSE(view.GetFrameImage(recorded));
}

TEST(DocCamView, ACameraThatCannotStartSaysSoOnce)
{
    CDocCamView view(false);
    view.enumerateDevices = [] { return std::vector<SDocCamDevice> {}; };
    QStringList messages;
    view.showMessage = [&](const QString& text) { messages << text; };
    EXPECT_FALSE(view.StartWithDevice(1));
    // Each failed start gives one message of its own, so two attempts on an empty device list make
    // exactly two.
    EXPECT_FALSE(view.StartWithDevice(0));
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].startsWith("Could not capture video from your document camera."));
}

TEST(DocCamView, GalleryNamesAndGridFollowTheirRules)
{
    QTemporaryDir folder;
    const QDateTime when(QDate(2026, 12, 13), QTime(17, 45, 12));
    EXPECT_EQ(CDocCamView::GalleryFileName(folder.path(), when), folder.filePath("13122026_174512.jpg"));
    // An empty file is enough to occupy the name, which makes the next call with the same time
    // append "_2".
    QFile(folder.filePath("13122026_174512.jpg")).open(QIODevice::WriteOnly);
    EXPECT_EQ(CDocCamView::GalleryFileName(folder.path(), when), folder.filePath("13122026_174512_2.jpg"));

    // A 1600-pixel frame in an 800-pixel view: lines 3 pixels wide at every twelfth.
    QImage frame(1600, 900, QImage::Format_RGB32);
    frame.fill(Qt::black);
    CDocCamView::DrawGrid(frame, 800);
    // x comes to 133, so columns 133 and 134 must be drawn and 137 must still be the black the
    // frame was filled with.
    const int x = static_cast<int>(1600 / 12 + 0.5);
    EXPECT_NE(frame.pixel(x, 450), qRgb(0, 0, 0));
    EXPECT_NE(frame.pixel(x + 1, 450), qRgb(0, 0, 0));
    EXPECT_EQ(frame.pixel(x + 4, 450), qRgb(0, 0, 0));
}

TEST(CameraSettings, ChangesReachTheDeviceAtOnceAndDefaultsPutThemBack)
{
    CTestPatternCamera camera(QSize(140, 70));
    QString error;
    ASSERT_TRUE(camera.Start(error));
    QImage before;
    ASSERT_TRUE(camera.GrabFrame(before));
    CCameraSettingsDlg settings(camera);
    auto* brightness = qobject_cast<QSlider*>(settings.Editor(CTestPatternCamera::kBrightness));
    auto* focus = qobject_cast<QCheckBox*>(settings.Editor(CTestPatternCamera::kAutoFocus));
    // qobject_cast gives null for a widget of another class, so this also checks that each control
    // got the right kind of editor.
    ASSERT_TRUE(brightness && focus);
    EXPECT_EQ(brightness->value(), 0);
    EXPECT_TRUE(focus->isChecked());

    // There is no apply step: the change signals of the widgets must carry the values to the
    // camera before the next frame is grabbed.
    brightness->setValue(60);
    focus->setChecked(false);
    QImage brighter;
    ASSERT_TRUE(camera.GrabFrame(brighter));
    // The last bar is pure blue: its red and green rise with the brightness.
    const QPoint blue(135, 5);
    EXPECT_EQ(qRed(before.pixel(blue)), 0);
    EXPECT_EQ(qRed(brighter.pixel(blue)), 60);
    EXPECT_EQ(camera.Controls()[2].value, 0);

    // Restoring has to reach both sides, the editors checked next and the device, which only a
    // newly grabbed frame can show.
    settings.RestoreDefaults();
    EXPECT_EQ(brightness->value(), 0);
    EXPECT_TRUE(focus->isChecked());
    QImage restored;
    ASSERT_TRUE(camera.GrabFrame(restored));
    EXPECT_EQ(qRed(restored.pixel(blue)), 0);
}
