#pragma once
// A named shared mapping of the user's session, in place of the kernel's
// pagefile-backed named mappings: a POSIX shared-memory object created readable
// and writable by the user only (mode 0600), whose name is derived from the
// object folder (ObjectDirectory(), KAVRO_OBJECT_DIR) so that redirected test
// sessions never meet the real one.
//
// Like a kernel mapping, it exists while a handle to it is open: each handle
// holds a shared lock on "<name>.shm" in the object folder, and the first
// creator after the last handle closed (or died) starts a fresh object. An
// object that belongs to another user, or is smaller than the size asked for,
// is refused.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kavro {

class CSharedMemory {
public:
    ~CSharedMemory();
    CSharedMemory(const CSharedMemory&) = delete;
    CSharedMemory& operator=(const CSharedMemory&) = delete;

    // Creates the mapping with size bytes (zero-filled) or opens the existing
    // one; alreadyExisted tells which. Null on failure, or when an existing
    // object is smaller than size.
    static std::unique_ptr<CSharedMemory> Create(std::string_view name, size_t size, bool* alreadyExisted = nullptr);
    // Opens a mapping that some handle holds, mapping its first size bytes;
    // null when none exists or it is smaller than size.
    static std::unique_ptr<CSharedMemory> Open(std::string_view name, size_t size, bool writable);

    std::uint8_t* Data() { return m_view; }
    const std::uint8_t* Data() const { return m_view; }
    size_t Size() const { return m_size; }
    bool IsWritable() const { return m_writable; }

    // The POSIX object name behind a mapping name (for tests and diagnostics).
    static std::string PosixName(std::string_view name);

private:
    CSharedMemory(int presenceFd, std::filesystem::path presenceFile, std::string posixName, std::uint8_t* view,
        size_t size, bool writable)
        : m_presenceFd(presenceFd)
        , m_presenceFile(std::move(presenceFile))
        , m_posixName(std::move(posixName))
        , m_view(view)
        , m_size(size)
        , m_writable(writable)
    {
    }
    static std::unique_ptr<CSharedMemory> Attach(
        std::string_view name, size_t size, bool create, bool writable, bool* alreadyExisted);

    int m_presenceFd;
    std::filesystem::path m_presenceFile;
    std::string m_posixName;
    std::uint8_t* m_view;
    size_t m_size;
    bool m_writable;
};

} // namespace kavro
