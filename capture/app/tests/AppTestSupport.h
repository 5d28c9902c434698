#pragma once
// Temporary folders for the registry, the named objects and the message
// endpoints, so the tests never touch the user's own settings.

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

class CTemporarySession {
public:
    CTemporarySession()
    {
        // Short: the endpoints' socket paths must fit a Unix socket address.
        char pattern[] = "/tmp/tvt.XXXXXX";
        m_root = ::mkdtemp(pattern);
        ::setenv("KAVRO_REGISTRY_DIR", (m_root / "reg").c_str(), 1);
        ::setenv("KAVRO_OBJECT_DIR", (m_root / "obj").c_str(), 1);
        ::setenv("KAVRO_PIPE_DIR", (m_root / "pipe").c_str(), 1);
    }
    ~CTemporarySession()
    {
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }
    const std::filesystem::path& Root() const { return m_root; }
    std::filesystem::path UserHive() const { return m_root / "reg" / "user.hive"; }

private:
    std::filesystem::path m_root;
};
