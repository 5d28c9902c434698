#pragma once
// Tests that drop to another user put their files where that user can reach them: the
// machine's own temporary folder may be private to root (0700), so a folder made under it
// is closed to "nobody" whatever mode the test gives it.

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kavro::tests {

// Whether every user may pass through the folder and each folder above it.
inline bool EveryoneCanPass(const std::filesystem::path& folder)
{
    std::error_code ec;
    auto at = std::filesystem::canonical(folder, ec);
    if (ec)
        return false;
    for (;;) {
        struct stat st { };
        if (::stat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & S_IXOTH) == 0)
            return false;
        if (at == at.root_path())
            return true;
        at = at.parent_path();
    }
}

// The first temporary folder everyone can pass through, else the usual one.
inline std::filesystem::path TempBaseOthersCanReach()
{
    std::error_code ec;
    const auto usual = std::filesystem::temp_directory_path(ec);
    for (const std::filesystem::path& base :
        { usual, std::filesystem::path("/tmp"), std::filesystem::path("/var/tmp"), std::filesystem::path("/dev/shm") })
        if (!base.empty() && EveryoneCanPass(base) && ::access(base.c_str(), W_OK) == 0)
            return base;
    return usual.empty() ? std::filesystem::path("/tmp") : usual;
}

// A new folder (mode 0755) under such a base; empty when none could be made.
inline std::filesystem::path MakeFolderOthersCanReach(const std::string& prefix)
{
    std::string pattern = (TempBaseOthersCanReach() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    ::chmod(pattern.c_str(), 0755);
    return pattern;
}

} // namespace kavro::tests
