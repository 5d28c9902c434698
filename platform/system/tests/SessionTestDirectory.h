#pragma once
// A private object folder for one test: every named object, atom, handle
// block and endpoint of the test lives there and goes with it.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

class CSessionTestDirectory {
public:
    CSessionTestDirectory()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kavro-session-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        m_dir = made ? std::filesystem::path(made) : std::filesystem::path();
        ::setenv("KAVRO_OBJECT_DIR", (m_dir / "objects").c_str(), 1);
        ::unsetenv("KAVRO_ENDPOINT_DIR");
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
