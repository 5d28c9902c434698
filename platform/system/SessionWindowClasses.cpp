/*
 * Keeps the session's record of open windows per window class as empty files, one folder per class
 * and one file per handle. Adding and removing touch a single file. A lookup lists the folder,
 * turns the file names back into handles, and asks the session's handle table which process owns
 * each one. Entries whose owner is gone are deleted during that lookup.
 */
#include "platform/system/SessionWindowClasses.h"

#include "platform/base/AsciiUpper.h"
#include "platform/base/CodePage.h"
#include "platform/system/Process.h"
#include "platform/system/SessionHandles.h"
#include "platform/system/SystemPaths.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace kavro {

namespace {

    // Long enough for any escaped class name but well under a file name's limit.
    constexpr size_t kMaxFolderName = 200;

    std::filesystem::path WindowFile(std::u16string_view className, std::uint32_t hwnd)
    {
        return CSessionWindowClasses::ClassFolder(className) / std::to_string(hwnd);
    }

} // namespace

std::filesystem::path CSessionWindowClasses::ClassFolder(std::u16string_view className)
{
    // Folding comes before both escaping and hashing, so "Viewer" and "VIEWER" lead to the same
    // folder.
    std::u16string folded = AsciiUpper(className);
    std::string name = ObjectFileName(Utf16ToUtf8(folded));
    // Escaping can triple a byte: 23 characters of three UTF-8 bytes each already give 207.
    if (name.size() > kMaxFolderName) {
        // Two long names that share a beginning stay apart by a hash of the whole.
        std::uint64_t hash = 1469598103934665603ull;
        for (char16_t ch : folded) {
            hash ^= ch;
            hash *= 1099511628211ull;
        }
        char hex[17];
        auto end = std::to_chars(hex, hex + 16, hash, 16).ptr;
        // 180 characters, "~" and at most 16 hex digits make 197, within the limit. The cut may
        // split a %XX escape, which is harmless because folder names are not decoded here.
        name = name.substr(0, kMaxFolderName - 20) + "~" + std::string(hex, end);
    }
    return ObjectDirectory() / "window-classes" / name;
}

std::uint32_t CSessionWindowClasses::HandleFromFileName(std::string_view name)
{
    // Only the form std::to_string writes is accepted: 4294967295 has 10 digits, and a leading
    // zero would let two names mean one handle.
    if (name.empty() || name.size() > 10 || name.front() == '0')
        return 0;
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
    if (error != std::errc() || end != name.data() + name.size())
        return 0;
    return value;
}

bool CSessionWindowClasses::Add(std::u16string_view className, std::uint32_t hwnd)
{
    if (className.empty() || hwnd == 0)
        return false;
    auto folder = ClassFolder(className);
    if (!EnsurePrivateDirectory(folder.parent_path()) || !EnsurePrivateDirectory(folder))
        return false;
    // Without O_EXCL, recording the same window twice succeeds.
    int fd = ::open(WindowFile(className, hwnd).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

void CSessionWindowClasses::Remove(std::u16string_view className, std::uint32_t hwnd)
{
    if (className.empty() || hwnd == 0)
        return;
    ::unlink(WindowFile(className, hwnd).c_str());
}

std::vector<std::uint32_t> CSessionWindowClasses::Recorded(std::u16string_view className)
{
    std::vector<std::uint32_t> handles;
    if (className.empty())
        return handles;
    std::error_code error;
    // A missing folder sets error, so a class never recorded gives an empty list.
    std::filesystem::directory_iterator it(ClassFolder(className), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (std::uint32_t hwnd = HandleFromFileName(it->path().filename().native()))
            handles.push_back(hwnd);
    }
    std::sort(handles.begin(), handles.end());
    return handles;
}

std::vector<std::uint32_t> CSessionWindowClasses::Find(std::u16string_view className)
{
    std::vector<std::uint32_t> live;
    // Recorded returns a finished list, so removing files here cannot disturb a directory walk.
    for (std::uint32_t hwnd : Recorded(className)) {
        if (kavro::ProcessRuns(CSessionHandles::OwnerOf(hwnd)))
            live.push_back(hwnd);
        else
            Remove(className, hwnd); // left by a process that died
    }
    return live;
}

} // namespace kavro
