/*
 * Works out the folders the system uses and prepares them for use. Each lookup reads the
 * environment anew and takes the first variable that is set, with the per-user runtime folder as
 * the last resort for all but the system service's pipes. The lookups only build paths and create
 * nothing; callers pass the result to one of the Ensure functions before relying on it. Object
 * names are turned into single file names separately, to be appended to such a folder.
 */
#include "platform/system/SystemPaths.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace kavro {

namespace {

    std::filesystem::path FromEnvironment(const char* variable)
    {
        // A variable set to an empty string counts as unset; the empty path returned tells callers
        // to try their next choice.
        const char* value = std::getenv(variable);
        if (value && *value)
            return std::filesystem::path(value);
        return {};
    }

    bool StartsWithNoCase(std::string_view text, std::string_view prefix)
    {
        // Keeps the loop below from reading past the end of text.
        if (text.size() < prefix.size())
            return false;
        for (size_t i = 0; i < prefix.size(); ++i) {
            char a = text[i], b = prefix[i];
            if (a >= 'A' && a <= 'Z')
                a = static_cast<char>(a - 'A' + 'a');
            if (b >= 'A' && b <= 'Z')
                b = static_cast<char>(b - 'A' + 'a');
            if (a != b)
                return false;
        }
        return true;
    }

} // namespace

std::filesystem::path RuntimeDirectory()
{
    auto xdg = FromEnvironment("XDG_RUNTIME_DIR");
    if (!xdg.empty())
        return xdg / "kavro";
    // /tmp is shared by all users, so the user id keeps their folders apart.
    return std::filesystem::path("/tmp") / ("kavro-" + std::to_string(::getuid()));
}

std::filesystem::path RegistryDirectory()
{
    // An override is used exactly as given, while the XDG and HOME folders get a "kavro" part
    // appended.
    auto dir = FromEnvironment("KAVRO_REGISTRY_DIR");
    if (!dir.empty())
        return dir;
    auto config = FromEnvironment("XDG_CONFIG_HOME");
    if (!config.empty())
        return config / "kavro" / "registry";
    auto home = FromEnvironment("HOME");
    if (!home.empty())
        return home / ".config" / "kavro" / "registry";
    return RuntimeDirectory() / "registry";
}

std::filesystem::path PipeDirectory()
{
    auto dir = FromEnvironment("KAVRO_PIPE_DIR");
    return dir.empty() ? RuntimeDirectory() / "pipes" : dir;
}

std::filesystem::path ObjectDirectory()
{
    auto dir = FromEnvironment("KAVRO_OBJECT_DIR");
    return dir.empty() ? RuntimeDirectory() / "objects" : dir;
}

std::filesystem::path RecoveryDirectory()
{
    auto dir = FromEnvironment("KAVRO_RECOVERY_DIR");
    if (!dir.empty())
        return dir;
    auto state = FromEnvironment("XDG_STATE_HOME");
    if (!state.empty())
        return state / "kavro" / "recovery";
    auto home = FromEnvironment("HOME");
    if (!home.empty())
        return home / ".local" / "state" / "kavro" / "recovery";
    return RuntimeDirectory() / "recovery";
}

std::filesystem::path CacheDirectory()
{
    auto dir = FromEnvironment("KAVRO_CACHE_DIR");
    if (!dir.empty())
        return dir;
    auto cache = FromEnvironment("XDG_CACHE_HOME");
    if (!cache.empty())
        return cache / "kavro";
    auto home = FromEnvironment("HOME");
    if (!home.empty())
        return home / ".cache" / "kavro";
    return RuntimeDirectory() / "cache";
}

std::filesystem::path SystemServicePipeDirectory()
{
    // The default does not depend on the user, so a service and its clients under different
    // accounts arrive at the same path.
    auto dir = FromEnvironment("KAVRO_SYSTEM_PIPE_DIR");
    return dir.empty() ? std::filesystem::path("/run/kavro/pipes") : dir;
}

namespace {

    bool EnsureOwnDirectory(const std::filesystem::path& dir, mode_t mode)
    {
        std::error_code ec;
        // The error is not examined because the lstat check below decides: it fails if the folder
        // is still missing. Parents made here get default permissions, and only dir itself is
        // checked.
        std::filesystem::create_directories(dir, ec);
        struct stat st { };
        // lstat does not follow a symbolic link in the last component, so a link put in the
        // folder's place is refused.
        if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return false;
        if (st.st_uid != ::geteuid())
            return false;
        // The mask covers the setuid, setgid and sticky bits too, so 02700 is reset to 0700.
        if ((st.st_mode & 07777) != mode && ::chmod(dir.c_str(), mode) != 0)
            return false;
        return true;
    }

} // namespace

bool EnsurePrivateDirectory(const std::filesystem::path& dir) { return EnsureOwnDirectory(dir, 0700); }

bool EnsureSharedDirectory(const std::filesystem::path& dir) { return EnsureOwnDirectory(dir, 0755); }

std::string ObjectFileName(std::string_view name)
{
    // At most one prefix is dropped: "Local\Global\X" loses "Local\" and ends as "Global%5CX".
    for (std::string_view prefix : { "\\\\.\\pipe\\", "Global\\", "Local\\" }) {
        if (StartsWithNoCase(name, prefix)) {
            name.remove_prefix(prefix.size());
            break;
        }
    }
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The byte must be unsigned, or c >> 4 could be a negative index for non-ASCII text. "%" is
    // itself escaped, as %25, so an escape cannot be confused with literal text.
    for (unsigned char c : name) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
            || c == '.';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    // "." and ".." must not name the folder itself or its parent.
    if (out.empty() || out == "." || out == "..")
        out.insert(0, "%");
    // An empty name comes out as "%", which no other name gives, since an escape always has two
    // digits after it.
    return out;
}

} // namespace kavro
