#pragma once
// COwnFolder: a folder of the running user, held open by a descriptor, for writing files into a
// place others may also write near (a folder another program names). Every step is taken from
// the descriptor of the folder before it, never again from a path, so renaming or replacing a
// folder of the path meanwhile leads nowhere else; a folder that is not the user's own is
// refused, folders it makes are private (0700), and the files it writes are made new, private
// (0600), never through a link, and renamed into place whole.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace kavro {

class COwnFolder {
public:
    COwnFolder(COwnFolder&& other) noexcept;
    COwnFolder& operator=(COwnFolder&& other) noexcept;
    COwnFolder(const COwnFolder&) = delete;
    COwnFolder& operator=(const COwnFolder&) = delete;
    ~COwnFolder();

    // The folder at path when it belongs to the running user.
    static std::optional<COwnFolder> Open(const std::filesystem::path& path);

    // The folder `name` inside this one, made private when it is not there. One that is there
    // must be the user's own and no link; with `mustBePrivate` also closed to everyone else.
    std::optional<COwnFolder> OpenOrMake(const std::string& name, bool mustBePrivate = false) const;

    // Writes the file `name` crash-safe: the bytes go to a private temporary made new beside it,
    // which is flushed and renamed over `name` (a link there is replaced, never followed).
    bool WriteFile(const std::string& name, std::span<const uint8_t> bytes) const;

    int Fd() const { return m_fd; }

private:
    explicit COwnFolder(int fd)
        : m_fd(fd)
    {
    }
    int m_fd = -1;
};

} // namespace kavro
