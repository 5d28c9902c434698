#pragma once
// Helpers shared by the object model tests: hand-made little-endian records, archives over
// memory and a picture-like object kind.

#include "capture/model/DocumentVersion.h"
#include "capture/model/WBObject.h"
#include "platform/base/Archive.h"
#include "platform/base/MemFile.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace model_test {

using Bytes = std::vector<uint8_t>;

// Appends little-endian fields in the order they are called.
struct LE {
    Bytes bytes;
    LE& u8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    LE& u16(uint16_t v) { return u8(static_cast<uint8_t>(v)).u8(static_cast<uint8_t>(v >> 8)); }
    LE& u32(uint32_t v) { return u16(static_cast<uint16_t>(v)).u16(static_cast<uint16_t>(v >> 16)); }
    LE& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    LE& cls(const std::string& name)
    {
        u16(0xFFFF).u16(0).u16(static_cast<uint16_t>(name.size()));
        for (char c : name)
            u8(static_cast<uint8_t>(c));
        return *this;
    }
    LE& raw(const Bytes& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
};

inline Bytes Store(const std::function<void(CArchive&)>& write, int version = kCurrentDocumentVersion)
{
    DocumentStoreVersion = version;
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        write(ar);
        ar.Close();
    }
    return file.Detach();
}

// Reads with the given load version and checks that every byte was used.
inline void Load(const Bytes& bytes, const std::function<void(CArchive&)>& read, int version = kCurrentDocumentVersion,
    bool wholeStream = true)
{
    struct VersionScope {
        explicit VersionScope(int v) { DocumentLoadVersion = v; }
        ~VersionScope() { DocumentLoadVersion = kCurrentDocumentVersion; }
    } scope(version);
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    read(ar);
    if (wholeStream && ar.GetRemaining() != 0)
        throw std::runtime_error("bytes left over");
}

// An object that resizes and rotates like a picture and keeps a crop, and counts its events.
class CPictureLike : public CWBObject {
public:
    using CWBObject::CWBObject;
    int32_t GetType() const override { return kTypeImage; }
    uint32_t GetEditCapabilities() const override { return 7; }
    bool SetCrop(float x, float y, float w, float h, bool testOnly, const RECT&, const SWBObjectProps*) override
    {
        if (!testOnly)
            m_crop = { x, y, w, h };
        return true;
    }
    void SetCropDirect(const SWBRectF& crop) { m_crop = crop; }
    bool OnObjectEvent(const SWBObjectEvent& event) override
    {
        events.push_back(event.code);
        return false;
    }
    std::vector<int32_t> events;
};

inline SWBPoint At(float x, float y) { return { static_cast<int>(x), static_cast<int>(y), x, y }; }

} // namespace model_test
