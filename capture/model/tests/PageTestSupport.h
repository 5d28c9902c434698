#pragma once
// Byte helpers shared by the page, layer and group record tests: hand-made little-endian
// records, and archives over memory.

#include "capture/model/DocumentVersion.h"
#include "platform/base/Archive.h"
#include "platform/base/MemFile.h"

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace page_test {

using Bytes = std::vector<BYTE>;

inline Bytes I32(int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    return { static_cast<BYTE>(u), static_cast<BYTE>(u >> 8), static_cast<BYTE>(u >> 16), static_cast<BYTE>(u >> 24) };
}

inline Bytes U16(uint16_t v) { return { static_cast<BYTE>(v), static_cast<BYTE>(v >> 8) }; }

// A narrow archive text below 255 bytes: length byte, then the bytes.
inline Bytes Text(const std::string& s)
{
    Bytes b { static_cast<BYTE>(s.size()) };
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes StorePage(const std::function<void(CArchive&)>& write)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        write(ar);
        ar.Close();
    }
    return file.Detach();
}

// Loads from bytes; the callback reads, and the result says whether every byte was used.
inline bool LoadAll(const Bytes& bytes, const std::function<void(CArchive&)>& read)
{
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    read(ar);
    return ar.GetRemaining() == 0;
}

// The archive exception cause a read raises, or -1 when it raises none.
inline int LoadCause(const Bytes& bytes, const std::function<void(CArchive&)>& read)
{
    try {
        LoadAll(bytes, read);
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return -1;
}

// Sets the process-wide load version for one test and puts the old one back.
class LoadVersionScope {
public:
    explicit LoadVersionScope(int version)
        : m_saved(DocumentLoadVersion)
    {
        DocumentLoadVersion = version;
    }
    ~LoadVersionScope() { DocumentLoadVersion = m_saved; }
    LoadVersionScope(const LoadVersionScope&) = delete;
    LoadVersionScope& operator=(const LoadVersionScope&) = delete;

private:
    int m_saved;
};

} // namespace page_test
