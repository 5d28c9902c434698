#pragma once
// A private session for one test (shared by the tests of every module): named objects, atoms, handle blocks,
// endpoints, pipes, registry, the cache and the timing log's folder all live in one
// temporary folder that goes with the test.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class CSessionTestDirectory {
public:
    CSessionTestDirectory()
        : CSessionTestDirectory(std::filesystem::temp_directory_path())
    {
    }
    // Under base: a test whose other user must reach the folder gives a base that user can pass.
    explicit CSessionTestDirectory(const std::filesystem::path& base)
    {
        std::string pattern = (base / "kavro-session-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        m_dir = made ? std::filesystem::path(made) : std::filesystem::path();
        ::setenv("KAVRO_OBJECT_DIR", (m_dir / "objects").c_str(), 1);
        ::unsetenv("KAVRO_ENDPOINT_DIR");
        ::setenv("KAVRO_PIPE_DIR", (m_dir / "pipes").c_str(), 1);
        // The machine's own device service must not answer a test.
        ::setenv("KAVRO_SYSTEM_PIPE_DIR", (m_dir / "system-pipes").c_str(), 1);
        ::setenv("KAVRO_REGISTRY_DIR", (m_dir / "registry").c_str(), 1);
        ::setenv("KAVRO_COMMON_DATA_DIR", (m_dir / "data").c_str(), 1);
        ::setenv("KAVRO_CACHE_DIR", (m_dir / "cache").c_str(), 1);
    }
    ~CSessionTestDirectory()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    const std::filesystem::path& Path() const { return m_dir; }

private:
    std::filesystem::path m_dir;
};
