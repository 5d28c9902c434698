/*
 * Exercises file access on disk and in memory, then the atomic replacement of a document. The disk
 * tests work in a folder that the fixture makes before each test and removes after it, so counting
 * its entries reveals leftovers. An atomic write goes from Open through Write to Commit. Until
 * Commit the name still shows the old contents, and dropping the object or killing the process
 * must leave the old file alone in the folder.
 */
#include "platform/base/File.h"
#include "platform/base/AtomicFile.h"
#include "platform/base/MemFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

class CFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test name in the path gives each test of the fixture its own folder, so the entry
        // counts below see one test's files.
        m_dir = std::filesystem::temp_directory_path()
            / ("kavro-file-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-"
                + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    CString PathOf(const char* name) const { return CString::FromUtf8((m_dir / name).string()); }

    std::filesystem::path m_dir;
};

TEST_F(CFileTest, WritesReadsAndSeeks)
{
    // The name holds two non-ASCII letters as UTF-8, so creating and reopening it also covers the
    // path conversion.
    const CString path = PathOf("d\xC3\xA9j\xC3\xA0.bin");
    {
        CFile f(path, CFile::modeCreate | CFile::modeWrite);
        f.Write("abcdef", 6);
        f.Flush();
    }
    CFile f(path, CFile::modeRead);
    EXPECT_EQ(f.GetLength(), 6u);
    // Zeroed beforehand because Read adds no terminator: four bytes arrive from offset 2 of 6, and
    // the remaining zeros end the string for EXPECT_STREQ.
    char buf[8] = {};
    EXPECT_EQ(f.Seek(2, CFile::begin), 2u);
    EXPECT_EQ(f.Read(buf, 8), 4u);
    EXPECT_STREQ(buf, "cdef");
    EXPECT_EQ(f.Read(buf, 8), 0u);
}

TEST_F(CFileTest, FailuresCarryTheirCause)
{
    CFileException error;
    CFile f;
    EXPECT_FALSE(f.Open(PathOf("missing"), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    // The same error object is reused, so a failing Open has to overwrite the earlier
    // fileNotFound. A folder opened as a file reports accessDenied.
    EXPECT_FALSE(f.Open(CString::FromUtf8(m_dir.string()), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::accessDenied);
    try {
        // The constructor has no error argument and throws instead, with the cause that Open would
        // have stored.
        CFile g(PathOf("missing/inner"), CFile::modeCreate | CFile::modeWrite);
        FAIL();
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    }
}

TEST(CMemFile, ReadsStopAtTheWrittenEnd)
{
    CMemFile f(16);
    f.Write("0123456789", 10);
    f.Seek(20, CFile::begin);
    f.Write("x", 1); // the gap is zero-filled
    EXPECT_EQ(f.GetLength(), 21u);
    f.SeekToBegin();
    // Left uninitialised on purpose of the check below: byte 15 lies in the gap from 10 to 19, so
    // it is zero only if Read delivered the filler.
    char buf[32];
    EXPECT_EQ(f.Read(buf, 32), 21u);
    EXPECT_EQ(buf[15], 0);
    EXPECT_EQ(f.Read(buf, 1), 0u);
    EXPECT_THROW(f.Seek(-1, CFile::begin), CFileException);
    // Detach hands over the 21 bytes and leaves the file object empty but still usable for
    // GetLength.
    auto bytes = f.Detach();
    EXPECT_EQ(bytes.size(), 21u);
    EXPECT_EQ(f.GetLength(), 0u);
}

TEST_F(CFileTest, AtomicFileReplacesOnlyOnCommit)
{
    const CString path = PathOf("doc.qsa");
    {
        CFile old(path, CFile::modeCreate | CFile::modeWrite);
        old.Write("old", 3);
    }
    ::chmod((m_dir / "doc.qsa").c_str(), 0640);
    // Opens the path anew on each call, so it reads whichever file the name stands for at that
    // moment.
    auto contents = [&] {
        CFile f(path, CFile::modeRead);
        std::string s(static_cast<size_t>(f.GetLength()), '\0');
        f.Read(s.data(), static_cast<UINT>(s.size()));
        return s;
    };
    {
        CAtomicFile half;
        ASSERT_TRUE(half.Open(path, CFile::modeCreate | CFile::modeWrite));
        half.Write("new but never committed", 23);
    } // dropped: as after a failure half-way
    EXPECT_EQ(contents(), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), std::filesystem::directory_iterator()), 1);

    CAtomicFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeWrite));
    file.Write("complete", 8);
    EXPECT_EQ(contents(), "old"); // nothing changes before the commit
    file.Commit();
    EXPECT_EQ(contents(), "complete");
    struct stat st { };
    ASSERT_EQ(::stat((m_dir / "doc.qsa").c_str(), &st), 0);
    // The new file must take over the mode set on the old one by chmod. The mask drops the file
    // type bits that stat also returns.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Counted while the committed object still exists, so Commit itself must leave no second entry
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), std::filesystem::directory_iterator()), 1);

    CAtomicFile nowhere;
    CFileException error;
    EXPECT_FALSE(nowhere.Open(PathOf("missing/doc.qsa"), CFile::modeWrite, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
}

TEST_F(CFileTest, AtomicFileReplacesFilesOfEverySizeAndLetsTheOldOnesGo)
{
    // A large replaced file is handed to the release once the new one is in place: it must
    // still go when the release closes it, and a reader that had it open keeps reading it whole.
    const auto openDescriptors = [] {
        // The iterator's own descriptor is part of every count, so it cancels out when two counts
        // are compared.
        return std::distance(
            std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
    };
    const auto before = openDescriptors();
    std::vector<std::function<void()>> released;
    // The sizes surround the one megabyte threshold: far below, one byte below, exactly on it, and
    // well above.
    const size_t sizes[] = { 3, (size_t { 1 } << 20) - 1, size_t { 1 } << 20, size_t { 3 } << 20 };
    size_t handedOver = 0;
    for (const size_t size : sizes) {
        SCOPED_TRACE(size);
        const CString path = PathOf("large.wbd");
        const std::string old(size, 'o');
        {
            CFile file(path, CFile::modeCreate | CFile::modeWrite);
            file.Write(old.data(), static_cast<UINT>(old.size()));
        }
        // Opened before the replacements and read after all three, so it must still deliver the
        // original bytes although the name has moved on.
        CFile reader(path, CFile::modeRead);
        size_t replacedSize = old.size();
        for (int round = 0; round < 3; ++round) {
            // What counts is the size of the file being replaced, not of the new one. Starting
            // from 1048575 bytes, the rounds replace 1048575, 1048575 and 1048576 bytes, so just
            // the last is handed over. The running totals after the four sizes are 0, 1, 4 and 7.
            handedOver += replacedSize >= (size_t { 1 } << 20) ? 1 : 0;
            CAtomicFile file;
            file.SetReleaseReplaced([&](std::function<void()> close) { released.push_back(std::move(close)); });
            ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeWrite));
            // Each round writes one byte more than the last and a different letter, so a stale
            // file cannot pass for the new one.
            const std::string bytes(size + static_cast<size_t>(round), static_cast<char>('a' + round));
            file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
            file.Commit();
            replacedSize = bytes.size();
            CFile now(path, CFile::modeRead);
            std::string read(static_cast<size_t>(now.GetLength()), '\0');
            now.Read(read.data(), static_cast<UINT>(read.size()));
            EXPECT_EQ(read, bytes);
        }
        EXPECT_EQ(released.size(), handedOver) << "only files of a megabyte or more are handed over";
        std::string kept(size, '\0');
        EXPECT_EQ(reader.Read(kept.data(), static_cast<UINT>(kept.size())), size);
        EXPECT_EQ(kept, old);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir), std::filesystem::directory_iterator()), 1);
    }
    // Held until released, then every replaced file is let go: none keeps its room on the disk.
    EXPECT_EQ(openDescriptors(), before + static_cast<long>(released.size()));
    // Each stored function holds one open descriptor, seven in total here, and calling it must
    // give that descriptor back.
    for (const auto& close : released)
        close();
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(CFileTest, AtomicFileKilledHalfWayLeavesOnlyTheOldFile)
{
    const CString path = PathOf("after.wbd");
    {
        CFile old(path, CFile::modeCreate | CFile::modeWrite);
        old.Write("old", 3);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit or the signal, never by returning, or it would go on to run
    // the remaining tests as a second process.
    if (child == 0) {
        CAtomicFile file;
        if (!file.Open(path, CFile::modeCreate | CFile::modeWrite))
            ::_exit(1);
        file.Write("half a document", 15);
        ::raise(SIGKILL); // no destructor, no clean-up: as a save killed by the person
        ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit status 1 would mean that Open failed and 2 that the signal did not end the child;
    // either fails here instead of passing as a kill.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir))
        names.push_back(entry.path().filename().string());
    // SIGKILL cannot be caught, so nothing in the child could tidy up. The unfinished data must
    // therefore never have had a name in this folder.
    EXPECT_EQ(names, std::vector<std::string> { "after.wbd" });
}

} // namespace
