/*
 * Maps names to 16-bit numbers through a table file that processes share. Lookups and additions
 * follow the same steps: make sure the directory exists, take the file lock, then read the table
 * from disk, so no copy is kept between calls. Names match without regard to ASCII case. Add is
 * the one operation that writes, and it rewrites the table in full. Zero stands for "no atom" in
 * the results of Find and Add.
 */
#include "platform/system/SessionAtoms.h"

#include "platform/base/AsciiUpper.h"
#include "platform/base/FdIo.h"
#include "platform/base/LittleEndian.h"
#include "platform/system/FileLock.h"
#include "platform/system/SystemPaths.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavro {

namespace {

    constexpr char kAtomTableMagic[8] = { 'K', 'V', 'A', 'T', 'O', 'M', 'S', '1' };

    // A missing or damaged table gives no entries. Parse tests the size first, so the null data
    // pointer an empty vector may have is not read.
    std::vector<CSessionAtoms::SEntry> ReadTable(const std::filesystem::path& file)
    {
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return {};
        std::vector<std::uint8_t> bytes;
        // A table far beyond any real one, or one that cannot be read, is damaged.
        if (!ReadToEnd(fd, bytes, std::size_t(1) << 24))
            bytes.clear();
        ::close(fd);
        auto entries = CSessionAtoms::Parse(bytes.data(), bytes.size());
        return entries ? std::move(*entries) : std::vector<CSessionAtoms::SEntry> {};
    }

    // The temporary name is fixed, so two writers must not run at once; Add calls this with its
    // lock held. O_TRUNC clears what an interrupted write may have left under that name.
    bool WriteTable(const std::filesystem::path& file, const std::vector<CSessionAtoms::SEntry>& entries)
    {
        auto bytes = CSessionAtoms::Serialize(entries);
        auto temp = file;
        temp += ".tmp";
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        size_t done = 0;
        while (done < bytes.size()) {
            // A write may take part of the buffer, so the loop goes on from done and repeats a
            // call interrupted by a signal. Another error, or no progress, leaves done short, and
            // the table is not replaced.
            ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        bool ok = done == bytes.size() && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        if (ok && ::rename(temp.c_str(), file.c_str()) == 0)
            return true;
        ::unlink(temp.c_str());
        return false;
    }

    // Matches the length limits in Parse. A name stored outside them would make Parse reject the
    // whole table, not just that entry.
    bool ValidName(std::u16string_view name) { return !name.empty() && name.size() <= CSessionAtoms::kMaxNameLength; }

} // namespace

std::filesystem::path CSessionAtoms::TableFile() { return ObjectDirectory() / "atoms.table"; }

std::uint16_t CSessionAtoms::Find(std::u16string_view name)
{
    if (!ValidName(name))
        return 0;
    auto file = TableFile();
    if (!EnsurePrivateDirectory(file.parent_path()))
        return 0;
    CFileLock lock(file, false);
    if (!lock.Held())
        return 0;
    auto key = AsciiUpper(name);
    for (const auto& e : ReadTable(file))
        if (AsciiUpper(e.name) == key)
            return e.atom;
    return 0;
}

// Returns the spelling from the first Add, whatever case later callers used.
std::optional<std::u16string> CSessionAtoms::NameOf(std::uint16_t atom)
{
    auto file = TableFile();
    if (!EnsurePrivateDirectory(file.parent_path()))
        return std::nullopt;
    CFileLock lock(file, false);
    if (!lock.Held())
        return std::nullopt;
    for (const auto& e : ReadTable(file))
        if (e.atom == atom)
            return e.name;
    return std::nullopt;
}

std::uint16_t CSessionAtoms::Add(std::u16string_view name)
{
    if (!ValidName(name))
        return 0;
    auto file = TableFile();
    if (!EnsurePrivateDirectory(file.parent_path()))
        return 0;
    // Held from the read to the write, so two processes cannot choose the same number for
    // different names.
    CFileLock lock(file, true);
    if (!lock.Held())
        return 0;
    auto entries = ReadTable(file);
    auto key = AsciiUpper(name);
    // Ends one above the highest atom in use, so gaps are not filled: after atoms kFirstAtom and
    // kFirstAtom + 4, the next is kFirstAtom + 5. With 32 bits, 65535 + 1 gives 65536 instead of
    // wrapping to 0, and the range check below catches it.
    std::uint32_t next = kFirstAtom;
    for (const auto& e : entries) {
        if (AsciiUpper(e.name) == key)
            return e.atom;
        next = std::max<std::uint32_t>(next, e.atom + 1u);
    }
    if (next > kLastAtom)
        return 0;
    entries.push_back({ static_cast<std::uint16_t>(next), std::u16string(name) });
    return WriteTable(file, entries) ? static_cast<std::uint16_t>(next) : 0;
}

std::optional<std::vector<CSessionAtoms::SEntry>> CSessionAtoms::Parse(const std::uint8_t* bytes, size_t size)
{
    if (size < sizeof kAtomTableMagic + 4
        || std::char_traits<char>::compare(reinterpret_cast<const char*>(bytes), kAtomTableMagic, 8) != 0)
        return std::nullopt;
    size_t pos = 8;
    auto u16 = [&](std::uint16_t& v) {
        if (size - pos < 2)
            return false;
        v = static_cast<std::uint16_t>(bytes[pos] | (bytes[pos + 1] << 8));
        pos += 2;
        return true;
    };
    std::uint32_t count = LoadLE32(bytes + 8);
    // Entries start after 8 bytes of magic and 4 of count. The smallest entry has 2 bytes each for
    // atom, length and one character, so a 24-byte table holds at most 12 / 6 = 2. Dividing avoids
    // an overflowing product, and the check bounds the reserve below.
    pos = 12;
    // Each entry takes at least 6 bytes: a count beyond that is a lie.
    if (count > (size - pos) / 6)
        return std::nullopt;
    std::vector<SEntry> entries;
    entries.reserve(count);
    std::set<std::uint16_t> atoms;
    std::set<std::u16string> names;
    for (std::uint32_t i = 0; i < count; ++i) {
        SEntry e;
        std::uint16_t length = 0;
        if (!u16(e.atom) || !u16(length))
            return std::nullopt;
        // The last test covers the whole name, so the loop below can index bytes without further
        // checks.
        if (e.atom < kFirstAtom || length == 0 || length > kMaxNameLength || size - pos < 2u * length)
            return std::nullopt;
        e.name.resize(length);
        for (std::uint16_t k = 0; k < length; ++k)
            e.name[k] = static_cast<char16_t>(bytes[pos + 2 * k] | (bytes[pos + 2 * k + 1] << 8));
        pos += 2u * length;
        // Numbers and upper-cased names must both be unique, so that a lookup in either direction
        // has one answer.
        if (!atoms.insert(e.atom).second || !names.insert(AsciiUpper(e.name)).second)
            return std::nullopt;
        entries.push_back(std::move(e));
    }
    // Bytes after the last entry mean the count does not match the contents.
    if (pos != size)
        return std::nullopt;
    return entries;
}

std::vector<std::uint8_t> CSessionAtoms::Serialize(const std::vector<SEntry>& entries)
{
    std::vector<std::uint8_t> out(kAtomTableMagic, kAtomTableMagic + 8);
    auto put16 = [&](std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto count = static_cast<std::uint32_t>(entries.size());
    // The low half goes first, so the two halves form the little-endian 32-bit count Parse loads:
    // 65537 is written as 01 00 01 00.
    put16(static_cast<std::uint16_t>(count));
    put16(static_cast<std::uint16_t>(count >> 16));
    for (const auto& e : entries) {
        put16(e.atom);
        put16(static_cast<std::uint16_t>(e.name.size()));
        for (char16_t ch : e.name)
            put16(static_cast<std::uint16_t>(ch));
    }
    return out;
}

} // namespace kavro
