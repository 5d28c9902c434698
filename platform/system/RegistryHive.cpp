/*
 * Keeps a tree of named keys and typed values in one flat sorted map and converts it to and from a
 * checksummed byte form. Paths are normalized and folded before a lookup, while the entries keep
 * their original spelling for output. Creation adds missing ancestors and deletion takes the whole
 * subtree, so a stored key does not lose its parent. Parse rebuilds a hive through CreateKey and
 * SetValue, so file contents meet the same limits as direct calls.
 */
#include "platform/system/RegistryHive.h"

#include "platform/base/LittleEndian.h"

#include <cstring>
#include <zlib.h>

namespace kavro {

namespace {

    constexpr char kHiveMagic[8] = { 'K', 'V', 'R', 'H', 'I', 'V', 'E', '1' };
    constexpr std::uint8_t kKindKey = 0;
    constexpr std::uint8_t kKindValue = 1;
    // Bounds the records a parser accepts so a forged count cannot make it loop long.
    constexpr std::uint32_t kMaxRecords = 1u << 20;

    // Cuts the last component off a normalized path: "a\b" gives "a", and "a" gives the empty root
    // path, which ends CreateKey's walk. The result is a view into the caller's text.
    std::u16string_view ParentOf(std::u16string_view path)
    {
        auto cut = path.rfind(u'\\');
        return cut == std::u16string_view::npos ? std::u16string_view() : path.substr(0, cut);
    }

    // Appends little-endian fields whatever the machine's byte order, since the wider writers are
    // built from U8: U32 of 0x12345678 appends 78 56 34 12.
    class ByteWriter {
    public:
        void U8(std::uint8_t v) { m_bytes.push_back(v); }
        void U16(std::uint16_t v)
        {
            U8(static_cast<std::uint8_t>(v));
            U8(static_cast<std::uint8_t>(v >> 8));
        }
        void U32(std::uint32_t v)
        {
            U16(static_cast<std::uint16_t>(v));
            U16(static_cast<std::uint16_t>(v >> 16));
        }
        void Text(std::u16string_view text)
        {
            U16(static_cast<std::uint16_t>(text.size()));
            for (char16_t c : text)
                U16(c);
        }
        void Bytes(const std::vector<std::uint8_t>& b) { m_bytes.insert(m_bytes.end(), b.begin(), b.end()); }
        std::vector<std::uint8_t>& Out() { return m_bytes; }

    private:
        std::vector<std::uint8_t> m_bytes;
    };

    // Reads the fields ByteWriter produces, without owning the bytes. m_at stays at or below m_n,
    // so m_n - m_at cannot wrap. A failed read may have consumed part of a field, so callers must
    // give up on the first false.
    class ByteReader {
    public:
        ByteReader(const std::uint8_t* p, size_t n)
            : m_p(p)
            , m_n(n)
        {
        }
        bool U8(std::uint8_t& v)
        {
            if (m_n - m_at < 1)
                return false;
            v = m_p[m_at++];
            return true;
        }
        bool U16(std::uint16_t& v)
        {
            if (m_n - m_at < 2)
                return false;
            v = static_cast<std::uint16_t>(m_p[m_at] | (m_p[m_at + 1] << 8));
            m_at += 2;
            return true;
        }
        bool U32(std::uint32_t& v)
        {
            std::uint16_t lo, hi;
            if (!U16(lo) || !U16(hi))
                return false;
            v = lo | (static_cast<std::uint32_t>(hi) << 16);
            return true;
        }
        bool Text(std::u16string& text)
        {
            std::uint16_t length;
            // The length counts UTF-16 units, so the bytes left are halved first: with 5 left, a
            // length of 3 is refused. After this check the U16 calls below cannot run out, hence
            // their ignored result.
            if (!U16(length) || (m_n - m_at) / 2 < length)
                return false;
            text.resize(length);
            for (auto& c : text) {
                std::uint16_t unit = 0;
                U16(unit);
                c = unit;
            }
            return true;
        }
        bool Bytes(std::vector<std::uint8_t>& out, size_t count)
        {
            if (m_n - m_at < count)
                return false;
            out.assign(m_p + m_at, m_p + m_at + count);
            m_at += count;
            return true;
        }
        bool AtEnd() const { return m_at == m_n; }

    private:
        const std::uint8_t* m_p;
        size_t m_n;
        size_t m_at = 0;
    };

    std::uint32_t Crc32(const std::uint8_t* bytes, size_t size)
    {
        uLong crc = crc32(0L, Z_NULL, 0);
        while (size > 0) {
            // zlib takes the length as uInt, which may be narrower than size_t, so large buffers
            // go in as pieces of at most 1 GiB.
            uInt chunk = size > (1u << 30) ? (1u << 30) : static_cast<uInt>(size);
            crc = crc32(crc, bytes, chunk);
            bytes += chunk;
            size -= chunk;
        }
        return static_cast<std::uint32_t>(crc);
    }

} // namespace

// Maps one unit to one unit, so the length does not change, and SubKeyNames relies on that. "KEY1"
// becomes "key1", while a letter such as É keeps its case.
std::u16string FoldRegistryName(std::u16string_view name)
{
    std::u16string folded(name);
    for (auto& c : folded)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return folded;
}

std::optional<std::u16string> CRegistryHive::NormalizePath(std::u16string_view path)
{
    std::u16string out;
    size_t at = 0;
    // The inclusive bound also admits an empty last part. For "\A\\B\" the parts are "", "A", "",
    // "B" and "", and dropping the empty ones leaves "A\B".
    while (at <= path.size()) {
        size_t end = path.find(u'\\', at);
        if (end == std::u16string_view::npos)
            end = path.size();
        auto part = path.substr(at, end - at);
        if (!part.empty()) {
            if (part.size() > kMaxKeyNameLength)
                return std::nullopt;
            if (!out.empty())
                out += u'\\';
            out += part;
        }
        at = end + 1;
    }
    if (out.size() > kMaxPathLength)
        return std::nullopt;
    return out;
}

bool CRegistryHive::HasKey(std::u16string_view path) const
{
    auto norm = NormalizePath(path);
    if (!norm)
        return false;
    return norm->empty() || m_keys.count(FoldRegistryName(*norm)) > 0;
}

bool CRegistryHive::CreateKey(std::u16string_view path)
{
    auto norm = NormalizePath(path);
    if (!norm)
        return false;
    // Walks upwards and stops at the first key already stored, since its own ancestors were added
    // with it. Creating "a\b\c" when "a" exists adds "a\b\c", then "a\b", and stops. The root
    // skips the loop and still succeeds.
    for (std::u16string_view p = *norm; !p.empty(); p = ParentOf(p)) {
        auto folded = FoldRegistryName(p);
        if (m_keys.count(folded))
            break;
        m_keys[folded].path = std::u16string(p);
    }
    return true;
}

bool CRegistryHive::DeleteKey(std::u16string_view path)
{
    auto norm = NormalizePath(path);
    if (!norm || norm->empty())
        return false;
    auto folded = FoldRegistryName(*norm);
    auto it = m_keys.find(folded);
    if (it == m_keys.end())
        return false;
    // The trailing backslash limits the sweep to real descendants: deleting "a" removes "a\b" but
    // leaves "ab".
    auto prefix = folded + u'\\';
    it = m_keys.erase(it);
    // Subkeys sort right after their key, but siblings like "A!" may sort
    // between, so walk the whole prefix range.
    for (it = m_keys.lower_bound(prefix); it != m_keys.end() && it->first.starts_with(prefix);)
        it = m_keys.erase(it);
    return true;
}

std::vector<std::u16string> CRegistryHive::SubKeyNames(std::u16string_view path) const
{
    std::vector<std::u16string> names;
    auto norm = NormalizePath(path);
    if (!norm || !HasKey(*norm))
        return names;
    auto prefix = norm->empty() ? std::u16string() : FoldRegistryName(*norm) + u'\\';
    for (auto it = m_keys.lower_bound(prefix); it != m_keys.end() && it->first.starts_with(prefix); ++it) {
        std::u16string_view rest(it->first);
        rest.remove_prefix(prefix.size());
        // Keeps direct children: under "a", the entry "a\b" leaves "b", while "a\b\c" leaves "b\c"
        // and is skipped. An empty rest is the root's own entry, which appears once the root has
        // held a value. Cutting the stored path's tail gives the child's original spelling.
        if (!rest.empty() && rest.find(u'\\') == std::u16string_view::npos)
            names.push_back(it->second.path.substr(it->second.path.size() - rest.size()));
    }
    return names;
}

// The pointer refers into the hive. Adding other entries does not disturb it, because std::map
// keeps its nodes in place, but it dies with the value, its key or the hive.
const RegistryValue* CRegistryHive::FindValue(std::u16string_view path, std::u16string_view name) const
{
    auto norm = NormalizePath(path);
    if (!norm)
        return nullptr;
    auto key = m_keys.find(FoldRegistryName(*norm));
    if (key == m_keys.end())
        return nullptr;
    auto value = key->second.values.find(FoldRegistryName(name));
    return value == key->second.values.end() ? nullptr : &value->second.value;
}

bool CRegistryHive::SetValue(std::u16string_view path, std::u16string_view name, RegistryValue value)
{
    // These limits are checked before CreateKey, so a value refused here leaves no new keys
    // behind.
    if (name.size() > kMaxValueNameLength || value.data.size() > kMaxValueSize)
        return false;
    auto norm = NormalizePath(path);
    if (!norm || !CreateKey(*norm))
        return false;
    auto& key = m_keys[FoldRegistryName(*norm)];
    key.path = key.path.empty() ? *norm : key.path;
    auto& slot = key.values[FoldRegistryName(name)];
    // A later write in different case replaces the data but keeps the first spelling. An empty
    // value name is accepted as well.
    if (slot.name.empty())
        slot.name = std::u16string(name);
    slot.value = std::move(value);
    return true;
}

bool CRegistryHive::DeleteValue(std::u16string_view path, std::u16string_view name)
{
    auto norm = NormalizePath(path);
    if (!norm)
        return false;
    auto key = m_keys.find(FoldRegistryName(*norm));
    if (key == m_keys.end())
        return false;
    return key->second.values.erase(FoldRegistryName(name)) > 0;
}

std::vector<std::u16string> CRegistryHive::ValueNames(std::u16string_view path) const
{
    std::vector<std::u16string> names;
    auto norm = NormalizePath(path);
    if (!norm)
        return names;
    auto key = m_keys.find(FoldRegistryName(*norm));
    if (key != m_keys.end())
        for (auto& [folded, value] : key->second.values)
            names.push_back(value.name);
    return names;
}

std::optional<CRegistryHive> CRegistryHive::Parse(const std::uint8_t* bytes, size_t size)
{
    // The smallest hive is 16 bytes: magic 8, record count 4, checksum 4. Testing the size first
    // means a null pointer with size 0 is not read.
    if (size < sizeof(kHiveMagic) + 8 || std::memcmp(bytes, kHiveMagic, sizeof(kHiveMagic)) != 0)
        return std::nullopt;
    size_t body = size - 4;
    if (Crc32(bytes, body) != LoadLE32(bytes + body))
        return std::nullopt;

    ByteReader in(bytes + sizeof(kHiveMagic), body - sizeof(kHiveMagic));
    std::uint32_t count;
    if (!in.U32(count) || count > kMaxRecords)
        return std::nullopt;
    CRegistryHive hive;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint8_t kind;
        std::u16string path;
        if (!in.U8(kind) || !in.Text(path))
            return std::nullopt;
        if (kind == kKindKey) {
            if (!hive.CreateKey(path))
                return std::nullopt;
        } else if (kind == kKindValue) {
            std::u16string name;
            RegistryValue value;
            std::uint32_t length;
            // The type is kept as read, even when it is not one of the named ones. The length is
            // bounded before the data is copied. If two records share a folded name, the later
            // data wins.
            if (!in.Text(name) || !in.U32(value.type) || !in.U32(length) || length > kMaxValueSize
                || !in.Bytes(value.data, length) || !hive.SetValue(path, name, std::move(value)))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (!in.AtEnd())
        return std::nullopt;
    return hive;
}

std::vector<std::uint8_t> CRegistryHive::Serialize() const
{
    ByteWriter out;
    for (char c : kHiveMagic)
        out.U8(static_cast<std::uint8_t>(c));
    // One record per key plus one per value, so a single key with two values gives 3.
    std::uint32_t count = 0;
    for (auto& [folded, key] : m_keys)
        count += 1 + static_cast<std::uint32_t>(key.values.size());
    out.U32(count);
    // Keys in sorted order put every parent before its children, so a reader
    // that creates keys as it goes rebuilds the same tree.
    for (auto& [folded, key] : m_keys) {
        out.U8(kKindKey);
        out.Text(key.path);
        for (auto& [vfolded, value] : key.values) {
            out.U8(kKindValue);
            out.Text(key.path);
            out.Text(value.name);
            out.U32(value.value.type);
            out.U32(static_cast<std::uint32_t>(value.value.data.size()));
            out.Bytes(value.value.data);
        }
    }
    auto& bytes = out.Out();
    // Computed before it is appended, because Parse checks it against the bytes ahead of it.
    std::uint32_t crc = Crc32(bytes.data(), bytes.size());
    out.U32(crc);
    // Out returns a reference, so without the move the whole buffer would be copied.
    return std::move(out.Out());
}

} // namespace kavro
