// A recovery copy is the user's work: no other user may read it, not even for the moment between
// its writing and a later change of its mode. The renames and links that give the copy its names
// are watched here (this test program's own definitions stand in for the C library's and pass
// every call on), and each name must go to a file that is already private.
#include "capture/app/AutoSaveManager.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::atomic<bool> g_watching { false };
std::atomic<int> g_namedOpen { 0 }; // names given to a file others could read
std::atomic<int> g_named { 0 };
std::atomic<int> g_modeChanges { 0 }; // modes changed by path, which follows links

void LookAt(const char* path)
{
    struct stat st { };
    if (::stat(path, &st) != 0)
        return;
    ++g_named;
    if ((st.st_mode & 077) != 0)
        ++g_namedOpen;
}

template <class Function> Function Next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int rename(const char* from, const char* to) noexcept
{
    static const auto next = Next<int (*)(const char*, const char*)>("rename");
    if (g_watching)
        LookAt(from);
    return next(from, to);
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) noexcept
{
    static const auto next = Next<int (*)(int, const char*, int, const char*, int)>("linkat");
    if (g_watching && fromFolder == AT_FDCWD)
        LookAt(from);
    return next(fromFolder, from, toFolder, to, flags);
}

extern "C" int chmod(const char* path, mode_t mode) noexcept
{
    static const auto next = Next<int (*)(const char*, mode_t)>("chmod");
    if (g_watching)
        ++g_modeChanges;
    return next(path, mode);
}

TEST(RecoveryFileMode, ACopyIsPrivateFromItsFirstNameOnEvenInASharedFolderUnderAnOpenUmask)
{
    // A configured folder others may write in, and a process whose umask keeps nothing back:
    // in a child, which alone may change its umask (no other thread runs there).
    const std::filesystem::path folder = ::testing::TempDir() + "/recovery-mode-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    const pid_t child = ::fork();
    if (child == 0) {
        ::umask(0);
        g_watching = true;
        const std::vector<std::uint8_t> bytes(4096, 0x5A);
        bool written = true;
        for (int save = 0; save < 2; ++save)
            written = CAutoSaveManager::WriteGenerations(bytes, folder, 3, u"Lesson") && written;
        g_watching = false;
        struct stat st { };
        const bool currentPrivate
            = ::stat((folder / "~~AutoSave30Lesson.QSA").c_str(), &st) == 0 && (st.st_mode & 0777) == 0600;
        const int status = (written ? 0 : 1) | (g_named > 0 ? 0 : 2) | (g_namedOpen == 0 ? 0 : 4)
            | (g_modeChanges == 0 ? 0 : 8) | (currentPrivate ? 0 : 16);
        ::_exit(status);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int result = WEXITSTATUS(status);
    EXPECT_EQ(result & 1, 0) << "the copies were written";
    EXPECT_EQ(result & 2, 0) << "the names given were seen";
    EXPECT_EQ(result & 4, 0) << "a copy got a name while others could read it";
    EXPECT_EQ(result & 8, 0) << "a mode was changed by path, which follows a link put there";
    EXPECT_EQ(result & 16, 0) << "the current copy is private";
    std::filesystem::remove_all(folder);
}
