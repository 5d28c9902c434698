/*
 * Checks how recorder settings turn into concrete rates, sizes, thresholds and audio flags, how
 * they survive a round trip through the user's registry, and how output kinds relate to indices,
 * extensions and save filters. Most tests feed small tables of inputs to free functions and
 * compare the results. The profile test instead runs several host types through one shared
 * registry section, so there the order of saves and loads matters.
 */
#include "recorder/RecorderSettings.h"
#include "RecorderTestSupport.h"
#include "recorder/OutputKinds.h"

#include "platform/system/RegistryStore.h"

#include <gtest/gtest.h>

using namespace kavro::recorder;

TEST(RecorderSettings, FreshProfileOfTheBoardRecords640x480At15FpsAndWarnsBelow500MB)
{
    const SRecorderSettings s = DefaultRecorderSettings(kHostWhiteboard);
    EXPECT_EQ(FrameRateOf(s), 15.0);
    EXPECT_EQ(FrameSizeOf(s.videoFormat), QSize(640, 480));
    EXPECT_TRUE(s.useAudio);
    EXPECT_TRUE(s.askToSave);
    // The selection is an index into the host's own list of kinds, not an export type, so it must
    // be translated with the same host.
    EXPECT_EQ(ExportTypeOfKindIndex(kHostWhiteboard, s.defaultFmtSel), kExportNative);
    EXPECT_EQ(DiskThresholdMB(s.diskSpaceSel), 500);
    EXPECT_TRUE(s.alertDiskSpace);
    EXPECT_NE(QString::fromStdU16String(s.saveFolder).indexOf("My Recordings"), -1);
    EXPECT_TRUE(DefaultRecorderSettings(kHostDocCam).saveFolder.empty());
    // The document camera keeps its selection in a field of its own, because its list has another
    // order: native is index 2 there but index 0 for the board.
    EXPECT_EQ(
        ExportTypeOfKindIndex(kHostDocCam, DefaultRecorderSettings(kHostDocCam).defaultFmtSelDocCam), kExportNative);
}

TEST(RecorderSettings, OutOfRangeValuesMapToTheirFallbacks)
{
    struct SCase {
        int32_t frameRateSel;
        double fps;
    };
    // Selections 0 to 4 pick a rate from the list; 7 and -1 lie outside it and give 5 fps, the
    // same as selection 2.
    for (const SCase c : { SCase { 0, 1 }, { 1, 3 }, { 2, 5 }, { 3, 10 }, { 4, 15 }, { 7, 5 }, { -1, 5 } }) {
        SRecorderSettings s;
        s.frameRateSel = c.frameRateSel;
        EXPECT_EQ(FrameRateOf(s), c.fps) << c.frameRateSel;
    }
    SRecorderSettings custom;
    // With the flag set the rate comes from customFrameRate, so 30 is possible although none of
    // the selections above gives it.
    custom.useCustomFrameRate = true;
    custom.customFrameRate = 30;
    EXPECT_EQ(FrameRateOf(custom), 30.0);
    // Format 0 and the out-of-range 9 give the same size, so the size alone does not tell a
    // fallback from a stored 0.
    EXPECT_EQ(FrameSizeOf(0), QSize(320, 240));
    EXPECT_EQ(FrameSizeOf(9), QSize(320, 240));
    const int64_t thresholds[] = { 100, 500, 1000, 3000, 5000 };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(DiskThresholdMB(i), thresholds[i]);
    // Index 5 is one past the last threshold and falls back to 100, the value of index 0.
    EXPECT_EQ(DiskThresholdMB(5), 100);
    struct SFlag {
        int16_t sel;
        bool stereo;
        int32_t flag;
    };
    // The unknown selection 9 falls back to selection 0 but still honours the stereo choice, hence
    // 0x2 and not 0x1.
    for (const SFlag f : { SFlag { 0, false, 0x1 }, { 0, true, 0x2 }, { 1, true, 0x20 }, { 2, false, 0x100 },
             { 3, true, 0x2000 }, { 4, false, 0x10000 }, { 9, true, 0x2 } })
        EXPECT_EQ(AudioFormatFlag(f.sel, f.stereo), f.flag) << f.sel;
}

// "VideoFormat" 2 records the host's picture in its own shape, as large as 640 x 480 allows, with
// even sides for the movie; without a shape it is 640 x 480.
TEST(RecorderSettings, TheOwnShapeSizeFitsThePageInto640x480WithEvenSides)
{
    // The tighter side sets the scale: 1600 x 900 shrinks by 0.4 to 640 x 360, while 600 x 900 is
    // limited by its height and becomes 320 x 480. 5000 x 1 would be 0.128 high and is held at 2,
    // the smallest even side.
    struct SCase {
        QSize shape;
        QSize size;
    } cases[] = {
        { { 1000, 750 }, { 640, 480 } },
        { { 1600, 900 }, { 640, 360 } },
        { { 600, 900 }, { 320, 480 } },
        { { 1000, 701 }, { 640, 448 } }, // 448.6 high: an odd 449 would not do
        { { 5000, 1 }, { 640, 2 } },
        { {}, { 640, 480 } },
    };
    for (const SCase& c : cases) {
        const QSize size = FrameSizeOf(kVideoFormatOwnShape, c.shape);
        EXPECT_EQ(size.width() % 2, 0);
        EXPECT_EQ(size.height() % 2, 0);
        EXPECT_LE(size.width(), 640);
        EXPECT_LE(size.height(), 480);
        // The ratio is not compared for the default QSize, which is invalid, nor for the height of
        // 1, where holding the side at 2 gives 320 instead of 5000. The tolerance covers rounding
        // to even sides: 640 / 448 is 1.429 against 1.427 for 1000 / 701.
        if (c.shape.isValid() && c.shape.height() > 1) {
            EXPECT_NEAR(double(size.width()) / size.height(), double(c.shape.width()) / c.shape.height(), 0.02)
                << c.shape.width() << "x" << c.shape.height();
        }
        EXPECT_EQ(size, c.size) << c.shape.width() << "x" << c.shape.height();
    }
}

TEST(RecorderSettings, ProfileKeepsEachHostTypesOwnValues)
{
    // Declared first so that the environment variable names the temporary folder before the
    // registry is used, and destroyed last so that the folder outlives the profile and the store.
    SRecorderTestRegistry registry;
    CRecorderProfile profile(u"Varnok\\FennowWB");
    EXPECT_EQ(profile.SectionPath(), u"Software\\Varnok\\FennowWB\\Recorder\\Settings");

    // Both saves go to the same section, so the later screen save must leave the document camera's
    // folder as it was.
    SRecorderSettings docCam = DefaultRecorderSettings(kHostDocCam);
    docCam.saveFolder = u"/tmp/camera";
    docCam.videoFormat = 0;
    ASSERT_TRUE(profile.Save(docCam, kHostDocCam));

    SRecorderSettings screen = DefaultRecorderSettings(kHostScreen);
    screen.saveFolder = u" /tmp/recordings\\\\";
    screen.videoFormat = 0;
    screen.frameRateSel = 7;
    ASSERT_TRUE(profile.Save(screen, kHostScreen));
    // Save tidies the caller's struct too: the leading space and the two trailing backslashes are
    // gone from it.
    EXPECT_EQ(screen.saveFolder, u"/tmp/recordings");

    const kavro::CRegistryStore store(kavro::RegistryRoot::CurrentUser);
    const std::u16string section = profile.SectionPath();
    EXPECT_EQ(store.GetString(section, u"Directory"), u"/tmp/recordings");
    EXPECT_EQ(store.GetString(section, u"DocCamDirectory"), u"/tmp/camera");
    // Only host-fed recorders read or write the video size.
    EXPECT_EQ(store.GetDword(section, u"VideoFormat"), 0u);
    EXPECT_FALSE(store.GetValue(section, u"ShowCursor").has_value());

    SRecorderSettings loaded = DefaultRecorderSettings(kHostScreen);
    profile.Load(loaded, kHostScreen);
    EXPECT_EQ(loaded.saveFolder, u"/tmp/recordings");
    // The selection is stored and loaded as it is, even out of range; the fallback to 5 fps
    // happens only when FrameRateOf reads it.
    EXPECT_EQ(loaded.frameRateSel, 7);
    EXPECT_EQ(FrameRateOf(loaded), 5.0);
    EXPECT_EQ(loaded.videoFormat, 1) << "a screen recorder keeps its default video size";
    SRecorderSettings board = DefaultRecorderSettings(kHostWhiteboard);
    // No board settings were saved here: the 0 comes from the section it shares with the document
    // camera.
    profile.Load(board, kHostWhiteboard);
    EXPECT_EQ(board.videoFormat, 0);
}

TEST(OutputKinds, KindIndicesExtensionsAndFiltersFollowTheTables)
{
    // Index 5 is past the five kinds and falls back to native for each host.
    const int board[] = { kExportNative, kExportAvi, kExportSwf, kExportFlv, kExportWmv, kExportNative };
    const int docCam[] = { kExportSwf, kExportFlv, kExportNative, kExportAvi, kExportWmv, kExportNative };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(ExportTypeOfKindIndex(kHostScreen, i), board[i]) << i;
        EXPECT_EQ(ExportTypeOfKindIndex(kHostWhiteboard, i), board[i]) << i;
        EXPECT_EQ(ExportTypeOfKindIndex(kHostDocCam, i), docCam[i]) << i;
    }
    struct SExt {
        const char* ext;
        int type;
    };
    // Case is ignored, and an unknown or empty extension counts as native, so a native result does
    // not prove that the name ended in .kvm.
    for (const SExt e : { SExt { ".avi", kExportAvi }, { ".AVI", kExportAvi }, { ".swf", kExportSwf },
             { ".wmv", kExportWmv }, { ".exe", kExportExe }, { ".flv", kExportFlv }, { ".kvm", kExportNative },
             { ".mp4", kExportNative }, { "", kExportNative } })
        EXPECT_EQ(ExportTypeOfExtension(e.ext), e.type) << e.ext;
    // The filters stand in the order of the host's kind table, so the AVI filter at position 1 is
    // also kind index 1.
    EXPECT_EQ(SaveFilterNames(kHostScreen),
        QStringList({ "Movie file (*.kvm)", "AVI file (*.avi)", "Flash file (*.swf)", "Flash Video (*.flv)",
            "Windows Movie file (*.wmv)" }));
    EXPECT_EQ(SaveFilterNames(kHostDocCam).first(), "Flash file (*.swf)");
    // An .exe is a known export type without a movie kind, so callers must check the optional
    // before using it.
    EXPECT_FALSE(MovieKindOfExport(kExportExe).has_value());
    for (int type : { kExportNative, kExportAvi, kExportWmv, kExportSwf, kExportFlv })
        EXPECT_TRUE(MovieKindOfExport(type).has_value()) << type;
}
