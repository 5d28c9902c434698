/*
 * Gives typed access to a hive stored on disk, holding no contents in memory between calls. Reads
 * go through Load, which parses the file into a temporary hive, and the typed getters then check
 * the value's type. Writes go through Modify, which locks, re-reads, applies a callback and
 * replaces the file. The typed setters encode their argument and end in SetValue, so there is one
 * path to the disk.
 */
#include "platform/system/RegistryStore.h"

#include "platform/base/FdIo.h"
#include "platform/base/LittleEndian.h"
#include "platform/system/FileLock.h"
#include "platform/system/SystemPaths.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavro {

namespace {

    // Reads the whole file; nullopt when it does not exist, empty on a read error
    // (which then parses as corrupt).
    std::optional<std::vector<std::uint8_t>> ReadFileBytes(const std::filesystem::path& file)
    {
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return std::nullopt;
        std::vector<std::uint8_t> bytes;
        if (!ReadToEnd(fd, bytes, SIZE_MAX))
            bytes.clear();
        ::close(fd);
        return bytes;
    }

    bool WriteFileAtomically(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes)
    {
        // The generator is shared by the process's threads and is not thread-safe, so drawing a
        // tag needs the lock. The pid and tag keep writers' temporary names apart, and O_EXCL
        // turns a remaining clash into a failure.
        static std::mt19937_64 rng(std::random_device {}());
        static std::mutex rngLock;
        std::uint64_t tag;
        {
            std::lock_guard lock(rngLock);
            tag = rng();
        }
        auto temp = file;
        temp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(tag);
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        // The data must be on disk before the rename, or a crash could leave the hive's name on
        // incomplete contents. The close below runs even after a failure, so the descriptor is not
        // leaked.
        bool ok = WriteFully(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
        ok = (::close(fd) == 0) && ok;
        if (!ok || ::rename(temp.c_str(), file.c_str()) != 0) {
            ::unlink(temp.c_str());
            return false;
        }
        // The rename itself must reach the disk for the new hive to survive a crash.
        int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Failing to open or sync the directory does not fail the call, as the new hive is already
        // in place.
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return true;
    }

    // Low byte first, to match LoadLE32 in GetDword: 0x12345678 becomes 78 56 34 12.
    std::vector<std::uint8_t> DwordBytes(std::uint32_t v)
    {
        return { static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24) };
    }

} // namespace

std::vector<std::uint8_t> EncodeRegistryString(std::u16string_view text)
{
    std::vector<std::uint8_t> bytes;
    // Two bytes per unit plus the terminator: "Hi" takes 6 bytes, 48 00 69 00 00 00.
    bytes.reserve(text.size() * 2 + 2);
    for (char16_t c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    return bytes;
}

std::u16string DecodeRegistryString(const std::vector<std::uint8_t>& bytes)
{
    std::u16string text;
    // Testing i + 1 leaves out a final odd byte and also copes with an empty vector, where size()
    // - 1 would wrap.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char16_t c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        if (c == 0)
            break;
        text += c;
    }
    return text;
}

CRegistryStore::CRegistryStore(RegistryRoot root)
    : m_file(HiveFileOf(root))
{
}

CRegistryStore::CRegistryStore(std::filesystem::path hiveFile)
    : m_file(std::move(hiveFile))
{
}

std::filesystem::path CRegistryStore::HiveFileOf(RegistryRoot root)
{
    return RegistryDirectory() / (root == RegistryRoot::LocalMachine ? "machine.hive" : "user.hive");
}

// Takes no lock: writers replace the file by rename, so an opened file is either the old hive or
// the new one in full. Each call parses the file again, so use one Load for several related reads.
CRegistryHive CRegistryStore::Load() const
{
    auto bytes = ReadFileBytes(m_file);
    if (!bytes)
        return {};
    auto hive = CRegistryHive::Parse(bytes->data(), bytes->size());
    return hive ? std::move(*hive) : CRegistryHive();
}

bool CRegistryStore::Modify(const std::function<bool(CRegistryHive&)>& change)
{
    if (!EnsurePrivateDirectory(m_file.parent_path()))
        return false;
    // Must be held before the file is read. Otherwise two writers could start from the same
    // contents and the second would drop the first one's change.
    CFileLock lock(m_file, true); // the hive's, for the whole change
    if (!lock.Held())
        return false;
    CRegistryHive hive;
    bool damaged = false;
    // A file that is not there leaves an empty hive with damaged unset, so the first write simply
    // creates it.
    if (auto bytes = ReadFileBytes(m_file)) {
        auto parsed = CRegistryHive::Parse(bytes->data(), bytes->size());
        if (parsed)
            hive = std::move(*parsed);
        else
            damaged = true;
    }
    if (!change(hive))
        return false;
    // Moved aside once the change is accepted, so a declined change leaves the file where it was.
    // If the move fails, nothing is written over the damaged bytes. An earlier ".corrupt" file is
    // replaced.
    if (damaged) {
        auto aside = m_file;
        aside += ".corrupt";
        if (::rename(m_file.c_str(), aside.c_str()) != 0)
            return false;
    }
    return WriteFileAtomically(m_file, hive.Serialize());
}

std::optional<RegistryValue> CRegistryStore::GetValue(std::u16string_view key, std::u16string_view name) const
{
    auto hive = Load();
    // Returned as a copy, because the pointer refers into the local hive.
    if (auto* value = hive.FindValue(key, name))
        return *value;
    return std::nullopt;
}

std::optional<std::u16string> CRegistryStore::GetString(std::u16string_view key, std::u16string_view name) const
{
    auto value = GetValue(key, name);
    if (!value || value->type != REG_SZ)
        return std::nullopt;
    return DecodeRegistryString(value->data);
}

std::optional<std::uint32_t> CRegistryStore::GetDword(std::u16string_view key, std::u16string_view name) const
{
    auto value = GetValue(key, name);
    // The size check guarantees the 4 bytes that LoadLE32 reads.
    if (!value || value->type != REG_DWORD || value->data.size() != 4)
        return std::nullopt;
    return LoadLE32(value->data.data());
}

std::optional<std::vector<std::uint8_t>> CRegistryStore::GetBinary(
    std::u16string_view key, std::u16string_view name) const
{
    auto value = GetValue(key, name);
    if (!value || value->type != REG_BINARY)
        return std::nullopt;
    return std::move(value->data);
}

bool CRegistryStore::KeyExists(std::u16string_view key) const { return Load().HasKey(key); }

std::vector<std::u16string> CRegistryStore::SubKeyNames(std::u16string_view key) const
{
    return Load().SubKeyNames(key);
}

std::vector<std::u16string> CRegistryStore::ValueNames(std::u16string_view key) const { return Load().ValueNames(key); }

bool CRegistryStore::SetValue(std::u16string_view key, std::u16string_view name, RegistryValue value)
{
    // Modify runs the callback at most once, so the value can be moved out of the capture.
    return Modify([&](CRegistryHive& hive) { return hive.SetValue(key, name, std::move(value)); });
}

bool CRegistryStore::SetString(std::u16string_view key, std::u16string_view name, std::u16string_view text)
{
    return SetValue(key, name, RegistryValue { REG_SZ, EncodeRegistryString(text) });
}

bool CRegistryStore::SetDword(std::u16string_view key, std::u16string_view name, std::uint32_t value)
{
    return SetValue(key, name, RegistryValue { REG_DWORD, DwordBytes(value) });
}

bool CRegistryStore::SetBinary(std::u16string_view key, std::u16string_view name, std::span<const std::uint8_t> bytes)
{
    return SetValue(key, name, RegistryValue { REG_BINARY, std::vector<std::uint8_t>(bytes.begin(), bytes.end()) });
}

bool CRegistryStore::CreateKey(std::u16string_view key)
{
    // Creating a key that already exists also succeeds, and rewrites the file.
    return Modify([&](CRegistryHive& hive) { return hive.CreateKey(key); });
}

bool CRegistryStore::DeleteKey(std::u16string_view key)
{
    return Modify([&](CRegistryHive& hive) { return hive.DeleteKey(key); });
}

bool CRegistryStore::DeleteValue(std::u16string_view key, std::u16string_view name)
{
    return Modify([&](CRegistryHive& hive) { return hive.DeleteValue(key, name); });
}

} // namespace kavro
