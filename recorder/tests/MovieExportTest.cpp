/*
 * Writes a two-second native movie, converts it to four other kinds and measures each result with
 * ffprobe, so the whole path from writer to finished export is covered with real files. Two
 * further tests check that the built library can be found and opened through the dynamic loader,
 * and that the play command follows the set of installed programs. The tests share no state, and
 * the movies live in a temporary folder that goes away with its test.
 */
#include "recorder/MovieExport.h"
#include "platform/media/MovieWriter.h"
#include "platform/media/testing/MovieProbe.h"
#include "recorder/OutputKinds.h"
#include "recorder/RecorderApi.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <dlfcn.h>

#include <vector>

using namespace kavro::recorder;
using namespace kavro::media::testing;

TEST(MovieExport, NativeRecordingConvertsToEveryKindFfmpegCanWrite)
{
    if (FfprobePath().isEmpty())
        GTEST_SKIP() << "ffprobe (package ffmpeg) is not installed";
    QTemporaryDir dir;
    const QString native = dir.filePath("take.kvm");
    {
        // The writer has a block of its own, so it is closed and destroyed before ConvertMovie
        // opens the same file.
        kavro::media::CMovieWriter writer;
        kavro::media::SMovieWriterSettings s;
        s.kind = *MovieKindOfExport(kExportNative);
        s.width = 320;
        s.height = 240;
        s.frameRate = 10;
        s.audio = true;
        s.sampleRate = 48000; // Flash kinds carry 44.1 kHz at most: resampled
        s.channels = 2;
        ASSERT_TRUE(writer.Open(native.toStdString(), s)) << writer.LastError();
        std::vector<uint8_t> picture(320 * 240 * 3, 90);
        std::vector<int16_t> sound(4800 * 2, 0);
        // 20 pictures at 10 a second make 2.0 s. Each turn also adds 4800 samples per channel,
        // which at 48000 Hz is 0.1 s, one picture's time, so sound and picture end together.
        for (int i = 0; i < 20; ++i) {
            const uint8_t* planes[4] = { picture.data() };
            const int strides[4] = { 320 * 3 };
            ASSERT_TRUE(writer.WriteVideo(planes, strides, AV_PIX_FMT_BGR24, 320, 240, i));
            ASSERT_TRUE(writer.WriteAudio(sound.data(), 4800));
        }
        ASSERT_TRUE(writer.Close());
    }
    for (int type : { kExportAvi, kExportWmv, kExportSwf, kExportFlv }) {
        const QString target = dir.filePath("take." + ExtensionOfExport(type));
        QString error;
        ASSERT_TRUE(ConvertMovie(native, target, *MovieKindOfExport(type), &error)) << type << error.toStdString();
        const SProbeReport report = ProbeMovie(target.toStdString());
        EXPECT_EQ(report.width, 320) << type;
        EXPECT_EQ(report.height, 240) << type;
        EXPECT_TRUE(report.hasAudio) << type;
        if (type != kExportSwf) { // a Flash file states no duration
            // The tolerance of 0.4 s is four pictures at this rate.
            EXPECT_NEAR(report.duration, 2.0, 0.4) << type;
        }
    }
    QString error;
    EXPECT_FALSE(
        ConvertMovie(dir.filePath("missing.kvm"), dir.filePath("x.avi"), *MovieKindOfExport(kExportAvi), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(MovieExport, LibraryIsLoadableAndExportsItsEntryPoints)
{
    Dl_info info {};
    // dladdr returns zero on failure. On success it names the file the function was loaded from,
    // so dlopen below opens that very library and not one found by a search.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&KelvraRecorderApi), &info), 0);
    EXPECT_TRUE(QString::fromLocal8Bit(info.dli_fname).endsWith("libKelvra.so")) << info.dli_fname;
    void* library = dlopen(info.dli_fname, RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : { "KelvraRecorderApi", "Run", "RunL" })
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    using Table = const SKelvraRecorderApi* (*)();
    auto table = reinterpret_cast<Table>(dlsym(library, "KelvraRecorderApi"));
    EXPECT_EQ(table()->version, 1);
    dlclose(library);
}

TEST(MovieExport, PlayUsesTheDesktopsHandlerElseFfmpegsPlayerElseNothing)
{
    struct SCase {
        QStringList installed;
        QString program; // empty: no command
    };
    const SCase cases[] = {
        { { "xdg-open", "ffplay" }, "/usr/bin/xdg-open" },
        { { "ffplay" }, "/usr/bin/ffplay" },
        { {}, {} },
    };
    for (const SCase& c : cases) {
        // Answers in place of a search for installed programs, so the result does not depend on
        // the machine. An empty string means not installed.
        const auto find = [&](const QString& name) {
            return c.installed.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
        };
        const std::optional<SPlayerCommand> command = PlayerCommandFor(QStringLiteral("/r/-a b.kvm"), find);
        ASSERT_EQ(command.has_value(), !c.program.isEmpty()) << c.installed.join(',').toStdString();
        if (!command)
            continue;
        EXPECT_EQ(command->program, c.program);
        EXPECT_EQ(command->arguments.last(), QStringLiteral("/r/-a b.kvm")) << "the file is one argument";
    }
    // A name that looks like an option stays a file name.
    const auto onlyFfplay
        = [](const QString& name) { return name == "ffplay" ? QString("/usr/bin/ffplay") : QString(); };
    // The "./" in front keeps the player from reading the leading dash as the start of an option.
    EXPECT_EQ(PlayerCommandFor(QStringLiteral("-x.kvm"), onlyFfplay)->arguments.last(), QStringLiteral("./-x.kvm"));
}
