/*
 * Checks the naming of recordings, the low-space rule, the verified copy and the wording of the
 * disk space warning. The file tests work in temporary folders that are deleted with their
 * objects, and later steps build on files written by earlier ones. The dialog is tested through
 * its static text functions, without opening a window.
 */
#include "recorder/RecordingFiles.h"
#include "recorder/DlgDiskSpaceWarn.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace kavro::recorder;

namespace {
// A failed ASSERT leaves only this helper, and the calling test runs on. The file is closed on
// return, so callers see its full size.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

TEST(RecordingFiles, NamesComeFromTheTimeAndNeverRepeat)
{
    EXPECT_EQ(ProposedRecordingName(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9))), "Recording 2026-03-05 at 14.07.09");
    // Half past midnight is written as 00.30.00: a 24-hour clock with leading zeros.
    EXPECT_EQ(ProposedRecordingName(QDateTime(QDate(2026, 3, 5), QTime(0, 30, 0))), "Recording 2026-03-05 at 00.30.00");
    QTemporaryDir dir;
    const QString first = UniqueRecordingPath(dir.path(), "Take", "kvm");
    EXPECT_EQ(first, dir.filePath("Take.kvm"));
    // The file on disk is what makes the name taken; numbering then starts at 2, the existing file
    // counting as the first.
    WriteFile(first, "a");
    const QString second = UniqueRecordingPath(dir.path(), "Take", "kvm");
    EXPECT_EQ(second, dir.filePath("Take (2).kvm"));
    WriteFile(second, "b");
    EXPECT_EQ(UniqueRecordingPath(dir.path(), "Take", "kvm"), dir.filePath("Take (3).kvm"));
}

TEST(RecordingFiles, UnmeasurableSpaceIsUnknownNotLow)
{
    // Without a measurement there is no warning, however high the threshold. The comparison is
    // strict: 499 is below 500, but exactly 500 is enough.
    EXPECT_FALSE(IsLowDiskSpace(std::nullopt, 5000));
    EXPECT_TRUE(IsLowDiskSpace(499, 500));
    EXPECT_FALSE(IsLowDiskSpace(500, 500));
    EXPECT_FALSE(FreeDiskSpaceMB("").has_value());
    QTemporaryDir dir;
    EXPECT_TRUE(FreeDiskSpaceMB(dir.filePath("not/yet/there")).has_value()) << "measured at the nearest parent";
}

TEST(RecordingFiles, VerifiedCopyKeepsTheSourceAndReportsFailure)
{
    QTemporaryDir dir;
    const QString source = dir.filePath("Scr1.tmp");
    // The extra 17 bytes keep the size off a round block boundary, so a copy that lost its short
    // last block would fail the size check.
    WriteFile(source, QByteArray(3 * 1024 * 1024 + 17, 'x'));
    QString error;
    // The "out" folder does not exist yet, so the copy has to create it.
    ASSERT_TRUE(CopyVerified(source, dir.filePath("out/Take.kvm"), &error)) << error.toStdString();
    EXPECT_EQ(QFileInfo(dir.filePath("out/Take.kvm")).size(), QFileInfo(source).size());

    // A folder that cannot be written: a file stands where the folder should be.
    WriteFile(dir.filePath("blocked"), "file");
    EXPECT_FALSE(CopyVerified(source, dir.filePath("blocked/Take.kvm"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(CopyVerified(dir.filePath("missing.tmp"), dir.filePath("Take2.kvm"), &error));
    EXPECT_TRUE(QFile::exists(source));
}

TEST(DiskSpaceWarning, SizeAndAdviceFollowTheFreeSpace)
{
    EXPECT_EQ(CDlgDiskSpaceWarn::SizeText(1536), "1.50 GB");
    EXPECT_EQ(CDlgDiskSpaceWarn::SizeText(300), "300 MB");
    // The switch to GB comes at 1024: 1023 stays in MB, while 1536 / 1024 gives 1.50 GB.
    EXPECT_EQ(CDlgDiskSpaceWarn::SizeText(1023), "1023 MB");
    const QString low = CDlgDiskSpaceWarn::WarningText(300);
    EXPECT_TRUE(low.startsWith("You have less than 300 MB of disk space"));
    EXPECT_TRUE(low.contains("at least 500 MB")) << low.toStdString();
    EXPECT_FALSE(CDlgDiskSpaceWarn::WarningText(1536).contains("at least 500 MB"));
}
