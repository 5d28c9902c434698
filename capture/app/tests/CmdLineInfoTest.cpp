/*
 * Feeds argument lists to the application's command line parser and checks the switches, numbers
 * and file names it takes from them. Each test goes through Parse, which sets up a bare
 * application for one list and hands back the filled CCmdLineInfo, so no state passes from one row
 * to the next. Most rows sit in tables that are compared field by field, with the arguments joined
 * into a label for the failure message. The last test depends on the process's current directory,
 * which it changes and has to put back.
 */
#include "capture/app/CmdLineInfo.h"
#include "platform/ui/WinApp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include <unistd.h>

namespace {

// Arguments are the parameters after the program's name, in order. The info comes back by value,
// so it outlives the application that filled it.
CCmdLineInfo Parse(std::vector<const char16_t*> arguments)
{
    CWinApp app;
    std::vector<CString> list;
    for (auto* a : arguments)
        list.emplace_back(a);
    app.SetArguments(std::move(list));
    CCmdLineInfo info;
    app.ParseCommandLine(info);
    return info;
}

// The defaults are what an empty command line leaves behind, so a row names only the fields its
// arguments change. Designated initialisers must follow the order of declaration; a new field goes
// where the rows can still name theirs in order.
struct Expected {
    CCommandLineInfo::ShellCommand shell = CCommandLineInfo::FileNew;
    const char16_t* file = u"";
    DWORD maxMetafile = 10240;
    DWORD blockSize = 1;
    DWORD bgrPixels = 700;
    bool join = false;
    bool multiple = false;
    bool networkDump = false;
    const char16_t* dumpFile = u"";
    const char16_t* rawDataFile = u"";
};

struct Case {
    std::vector<const char16_t*> arguments;
    Expected expected;
};

TEST(CommandLine, SwitchesNumbersAndFiles)
{
    // Numbers out of range are pulled to the nearest limit: 20 becomes 50 for maxmetafile, 5
    // becomes 10 for bgrpixels, 0 becomes 1 for blocksize. Text that is no number, such as 12x,
    // leaves the default instead. Case, and blanks around the number, do not matter.
    const Case cases[] = {
        { {}, {} },
        { { u"/maxmetafile20" }, { .maxMetafile = 50 } },
        { { u"/maxmetafile99999" }, { .maxMetafile = 10240 } },
        { { u"/maxmetafile12x" }, {} },
        { { u"/MAXMETAFILE 100 " }, { .maxMetafile = 100 } },
        { { u"/maxmetafile99999999999999999999" }, { .maxMetafile = 10240 } }, // saturates, no wrap
        { { u"/blocksize0" }, { .blockSize = 1 } },
        { { u"/blocksize4" }, { .blockSize = 4 } },
        { { u"/blocksize-1" }, {} }, // a sign is not a number: the default stays
        { { u"/bgrpixels" }, {} },
        { { u"/bgrpixels 900" }, { .bgrPixels = 900 } },
        { { u"/bgrpixels5" }, { .bgrPixels = 10 } },
        // The number must be in the same parameter; the next one is the document.
        { { u"/blocksize", u"4" }, { .shell = CCommandLineInfo::FileOpen, .file = u"4" } },
        { { u"/dumpoutputnwdata", u"dump.bin" }, { .networkDump = true, .dumpFile = u"dump.bin" } },
        { { u"/dumpoutputnwdata", u"/join" }, { .join = true, .networkDump = true } },
        { { u"/openrawdata", u"a.bin", u"b.wbd" },
            { .shell = CCommandLineInfo::FileOpen, .file = u"b.wbd", .rawDataFile = u"a.bin" } },
        // A document named before a trailing file switch is still opened.
        { { u"doc.wbd", u"/openrawdata", u"a.bin" },
            { .shell = CCommandLineInfo::FileOpen, .file = u"doc.wbd", .rawDataFile = u"a.bin" } },
        { { u"doc.wbd", u"/p" }, { .shell = CCommandLineInfo::FileOpen, .file = u"doc.wbd" } },
        { { u"/JOIN" }, { .join = true } },
        { { u"/joinnow" }, {} },
        { { u"-multiple", u"-join" }, { .join = true, .multiple = true } },
        { { u"/home/user/board.wbd" }, { .shell = CCommandLineInfo::FileOpen, .file = u"/home/user/board.wbd" } },
        { { u"first.wbd", u"second.wbd" }, { .shell = CCommandLineInfo::FileOpen, .file = u"first.wbd" } },
    };
    for (const auto& c : cases) {
        std::string label;
        for (auto* a : c.arguments)
            label += CString(a).ToUtf8() + " ";
        CCmdLineInfo info = Parse(c.arguments);
        const Expected& e = c.expected;
        EXPECT_EQ(info.m_nShellCommand, e.shell) << label;
        EXPECT_EQ(info.m_strFileName, CString(e.file)) << label;
        EXPECT_EQ(info.m_nMaxMetafile, e.maxMetafile) << label;
        EXPECT_EQ(info.m_nBlockSize, e.blockSize) << label;
        EXPECT_EQ(info.m_nBgrPixels, e.bgrPixels) << label;
        EXPECT_EQ(info.m_bJoin, e.join) << label;
        EXPECT_EQ(info.m_bMultiple, e.multiple) << label;
        EXPECT_EQ(info.m_bNetworkDump, e.networkDump) << label;
        EXPECT_EQ(info.m_strDumpFile, CString(e.dumpFile)) << label;
        EXPECT_EQ(info.m_strRawDataFile, CString(e.rawDataFile)) << label;
    }
}

// Opposite switches do not cancel each other: nosplash and DoSplash both end up set. Each file
// switch takes the argument after it, so m.txt and g.txt do not become the document, and an
// unknown switch is dropped without a trace.
TEST(CommandLine, FlagsAndLaterFileSwitches)
{
    CCmdLineInfo info = Parse({ u"-nosplash", u"/DoSplash", u"/linux", u"/hostnokavro", u"/menudescription", u"m.txt",
        u"/DuzuvIvoGroupFile", u"g.txt", u"/unknownswitch" });
    EXPECT_TRUE(info.m_bSplashOff);
    EXPECT_TRUE(info.m_bSplashForced);
    EXPECT_TRUE(info.m_bLinux);
    EXPECT_TRUE(info.m_bHostNoKavro);
    EXPECT_EQ(info.m_strMenuDescriptionFile, CString(u"m.txt"));
    EXPECT_EQ(info.m_strGroupFile, CString(u"g.txt"));
    // The group file's name has arrived, so the parser no longer waits for one.
    EXPECT_FALSE(info.m_bGroupFilePending);
    EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FileNew);
    EXPECT_TRUE(info.m_strFileName.IsEmpty());
}

// Launchers give the program's switches as bare words too; such a word must not become the
// document to open.
TEST(CommandLine, SwitchesWithoutADash)
{
    struct WordCase {
        std::vector<const char16_t*> arguments;
        bool splashOff;
        bool join;
        DWORD blockSize;
        const char16_t* file;
    };
    const WordCase cases[] = {
        { { u"nosplash" }, true, false, 1, u"" },
        { { u"NoSplash", u"board.wbd" }, true, false, 1, u"board.wbd" },
        { { u"board.wbd", u"join", u"blocksize4" }, false, true, 4, u"board.wbd" },
        // A file switch's file is taken before any reading as a switch.
        { { u"openrawdata", u"join" }, false, false, 1, u"" },
        // Only whole switch words: anything else stays a document.
        { { u"nosplashes" }, false, false, 1, u"nosplashes" },
        { { u"p" }, false, false, 1, u"p" },
    };
    for (const WordCase& c : cases) {
        std::string label;
        for (auto* a : c.arguments)
            label += CString(a).ToUtf8() + " ";
        // For openrawdata followed by join, the second word is used up as the raw data file;
        // neither the join flag nor the document name may change.
        const CCmdLineInfo info = Parse(c.arguments);
        EXPECT_EQ(info.m_bSplashOff, c.splashOff) << label;
        EXPECT_EQ(info.m_bJoin, c.join) << label;
        EXPECT_EQ(info.m_nBlockSize, c.blockSize) << label;
        EXPECT_EQ(info.m_strFileName, CString(c.file)) << label;
        // An empty expected name, whose first character is the terminating zero, stands for a
        // start with a new document.
        EXPECT_EQ(info.m_nShellCommand, *c.file ? CCommandLineInfo::FileOpen : CCommandLineInfo::FileNew) << label;
    }
}

TEST(CommandLine, ASwitchWordThatNamesAFileOpensTheFile)
{
    // The process id keeps test runs going on at the same time out of each other's folder.
    const std::filesystem::path dir
        = std::filesystem::temp_directory_path() / ("kavro_cmdline_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // parser looks for it.
    std::ofstream(dir / "nosplash") << "board";
    const std::filesystem::path before = std::filesystem::current_path();
    // The bare word is looked up relative to the current directory, which belongs to the whole
    // process. It is put back before the folder is removed and before anything is checked, so a
    // failed check cannot leave later tests in a deleted folder.
    std::filesystem::current_path(dir);
    const CCmdLineInfo info = Parse({ u"nosplash" });
    std::filesystem::current_path(before);
    std::filesystem::remove_all(dir);
    EXPECT_FALSE(info.m_bSplashOff);
    EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FileOpen);
    EXPECT_EQ(info.m_strFileName, CString(u"nosplash"));
}

} // namespace
