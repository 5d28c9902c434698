/*
 * Buffers bytes between a CFile and typed reads and writes, and numbers classes and objects so
 * that shared or cyclic references survive a round trip. Numbers, counts and texts pass through
 * Write and EnsureRead, and an archive either loads or stores for its whole life. WriteObject and
 * ReadObject call the object's Serialize, which may come back into them for nested objects. Both
 * sides must hand out the same numbers in the same order, class first and then object, or
 * back-references reach the wrong entry.
 */
#include "platform/base/Archive.h"

#include "platform/base/CodePage.h"
#include "platform/base/File.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr WORD kNullTag = 0x0000;
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;
// Object numbers up to 0x7FFE fit in the tag itself; from 0x7FFF on, this tag says that a DWORD
// follows.
constexpr WORD kBigObjectTag = 0x7FFF;
// The class flag as it stands in a 32-bit value: tag 0x8005 widens to 0x80000005, class number 5.
constexpr DWORD kBigClassTag = 0x80000000;
constexpr UINT kMaxClassNameLength = 64;

} // namespace

CArchive::CArchive(CFile* file, UINT mode, int bufferSize)
    : m_file(file)
    , m_loading((mode & load) != 0)
    , m_flushOnDelete((mode & bNoFlushOnDelete) == 0)
    , m_buffer(static_cast<size_t>(std::max(bufferSize, 128)))
{
    // Takes index 0, so the first class read gets number 1, as NextStoreNumber gives it.
    if (m_loading)
        m_loadMap.push_back({ nullptr, nullptr });
}

CArchive::~CArchive()
{
    // Close and Abort clear m_file, so an aborted archive writes nothing here. An exception must
    // not leave a destructor, hence the empty catch.
    if (m_file && !m_loading && m_flushOnDelete) {
        try {
            FlushWriteBuffer();
        } catch (...) {
        }
    }
}

void CArchive::FlushWriteBuffer()
{
    if (m_bufferEnd > 0) {
        const size_t n = m_bufferEnd;
        // Emptied before the write, so that if it throws, the destructor does not send the same
        // bytes again.
        m_bufferEnd = 0;
        m_file->Write(m_buffer.data(), static_cast<UINT>(n));
    }
}

void CArchive::Flush()
{
    if (!m_file)
        return;
    if (m_loading) {
        const size_t unread = m_bufferEnd - m_bufferBegin;
        // With 4096 bytes buffered and 100 consumed, the file moves back 3996.
        if (unread > 0)
            m_file->Seek(-static_cast<LONGLONG>(unread), CFile::current);
        m_bufferBegin = m_bufferEnd = 0;
        // The caller may move the file now.
        m_fileLeftKnown = false;
    } else {
        FlushWriteBuffer();
    }
}

void CArchive::Close()
{
    Flush();
    // The archive merely lets go of the CFile, which it neither closes nor deletes.
    m_file = nullptr;
}

void CArchive::Abort() noexcept
{
    m_file = nullptr;
    m_bufferBegin = m_bufferEnd = 0;
}

// Stops at zero instead of wrapping when the file yields more than was left when it was measured.
void CArchive::TakeFromFile(size_t count) noexcept { m_fileLeft = count < m_fileLeft ? m_fileLeft - count : 0; }

void CArchive::FillReadBuffer()
{
    m_bufferBegin = 0;
    m_bufferEnd = m_file->Read(m_buffer.data(), static_cast<UINT>(m_buffer.size()));
    TakeFromFile(m_bufferEnd);
}

UINT CArchive::Read(void* buffer, UINT count)
{
    if (!m_loading)
        throw CArchiveException(CArchiveException::writeOnly);
    if (!m_file)
        throw CArchiveException(CArchiveException::genericException);
    auto* out = static_cast<BYTE*>(buffer);
    UINT done = 0;
    while (done < count) {
        if (m_bufferBegin == m_bufferEnd) {
            // Large reads bypass the buffer.
            if (count - done >= m_buffer.size()) {
                // The buffer is empty here, so the order holds. With a 4096-byte buffer holding
                // 1000 bytes, a request for 10000 copies those 1000 and asks the file for 9000
                // directly; a short result goes back to the caller.
                const UINT n = m_file->Read(out + done, count - done);
                TakeFromFile(n);
                done += n;
                break;
            }
            FillReadBuffer();
            if (m_bufferEnd == 0)
                break;
        }
        const size_t n = std::min<size_t>(count - done, m_bufferEnd - m_bufferBegin);
        std::memcpy(out + done, m_buffer.data() + m_bufferBegin, n);
        m_bufferBegin += n;
        done += static_cast<UINT>(n);
    }
    return done;
}

void CArchive::EnsureRead(void* buffer, UINT count)
{
    if (Read(buffer, count) != count)
        throw CArchiveException(CArchiveException::endOfFile);
}

void CArchive::Write(const void* buffer, UINT count)
{
    if (m_loading)
        throw CArchiveException(CArchiveException::readOnly);
    if (!m_file)
        throw CArchiveException(CArchiveException::genericException);
    const auto* in = static_cast<const BYTE*>(buffer);
    if (count >= m_buffer.size()) {
        // Bytes already waiting go first, to keep the stream in order.
        FlushWriteBuffer();
        m_file->Write(in, count);
        return;
    }
    if (m_bufferEnd + count > m_buffer.size())
        FlushWriteBuffer();
    // It fits now: count is below the buffer size, and the buffer was emptied if the room left was
    // too small.
    std::memcpy(m_buffer.data() + m_bufferEnd, in, count);
    m_bufferEnd += count;
}

ULONGLONG CArchive::GetRemaining() const
{
    if (!m_loading || !m_file)
        return 0;
    if (!m_fileLeftKnown) {
        const ULONGLONG length = m_file->GetLength();
        const ULONGLONG position = m_file->GetPosition();
        m_fileLeft = length > position ? length - position : 0;
        m_fileLeftKnown = true;
    }
    // The file's position is past the buffered bytes, so the unread ones are added: length 10000,
    // position 4096 and 100 consumed give 5904 + 3996 = 9900.
    return m_fileLeft + (m_bufferEnd - m_bufferBegin);
}

void CArchive::CheckRemaining(ULONGLONG count) const
{
    if (count > GetRemaining())
        throw CArchiveException(CArchiveException::endOfFile);
}

// Sent as its bit pattern, with no rounding or conversion.
CArchive& CArchive::operator<<(float v) { return WriteLE(std::bit_cast<DWORD>(v)); }

CArchive& CArchive::operator<<(double v) { return WriteLE(std::bit_cast<ULONGLONG>(v)); }

CArchive& CArchive::operator>>(float& v)
{
    DWORD bits;
    ReadLE(bits);
    v = std::bit_cast<float>(bits);
    return *this;
}

CArchive& CArchive::operator>>(double& v)
{
    ULONGLONG bits;
    ReadLE(bits);
    v = std::bit_cast<double>(bits);
    return *this;
}

void CArchive::WriteCount(DWORD_PTR count)
{
    // 0xFFFF is the marker, so a count of that value needs the long form: FF FF FF FF 00 00.
    if (count < 0xFFFF) {
        *this << static_cast<WORD>(count);
    } else {
        if (count > 0xFFFFFFFFu)
            throw CArchiveException(CArchiveException::genericException);
        *this << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(count);
    }
}

DWORD_PTR CArchive::ReadCount()
{
    WORD small;
    *this >> small;
    if (small != 0xFFFF)
        return small;
    DWORD big;
    *this >> big;
    return big;
}

void CArchive::WriteStringLength(ULONGLONG length, bool wide)
{
    if (wide)
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFE);
    // Length 254 is the byte FE and 255 is FF FF 00. 0xFFFE would read as the wide marker, so it
    // takes the long form: FF FF FF FE FF 00 00.
    if (length < 0xFF) {
        *this << static_cast<BYTE>(length);
    } else if (length < 0xFFFE) {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(length);
    } else {
        if (length > 0xFFFFFFFEu)
            throw CArchiveException(CArchiveException::genericException);
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(length);
    }
}

ULONGLONG CArchive::ReadStringLength(bool& wide)
{
    wide = false;
    // At most two passes: the first may find the wide marker, the second must find a length. The
    // result counts UTF-16 units when wide, bytes otherwise.
    for (int markers = 0;; ++markers) {
        BYTE b;
        *this >> b;
        if (b < 0xFF)
            return b;
        WORD w;
        *this >> w;
        if (w == 0xFFFE) {
            // The wide marker comes once, before the length proper.
            if (markers > 0)
                throw CArchiveException(CArchiveException::genericException);
            wide = true;
            continue;
        }
        if (w < 0xFFFF)
            return w;
        DWORD d;
        *this >> d;
        if (d == 0xFFFFFFFF)
            throw CArchiveException(CArchiveException::genericException); // 64-bit lengths are never written
        return d;
    }
}

void CArchive::WriteString(const CString& text)
{
    // The length written is that of the converted bytes, not of the CString.
    const std::string narrow = text.ToAnsi();
    WriteStringLength(narrow.size(), false);
    if (!narrow.empty())
        Write(narrow.data(), static_cast<UINT>(narrow.size()));
}

void CArchive::WriteWideString(const CString& text)
{
    WriteStringLength(static_cast<ULONGLONG>(text.GetLength()), true);
    // Goes unit by unit through WORD, so the bytes are little-endian on any host: "Hi" gives FF FE
    // FF 02 48 00 69 00 with its length.
    for (char16_t unit : text.str())
        *this << static_cast<WORD>(unit);
}

CString CArchive::ReadString()
{
    bool wide;
    const ULONGLONG length = ReadStringLength(wide);
    const ULONGLONG bytes = wide ? length * 2 : length;
    // Comes before the allocation, so a damaged length raises end of file instead of claiming
    // gigabytes.
    CheckRemaining(bytes);
    std::string raw(static_cast<size_t>(bytes), '\0');
    if (bytes > 0)
        EnsureRead(raw.data(), static_cast<UINT>(bytes));
    if (!wide)
        return CString::FromAnsi(raw);
    std::u16string units(static_cast<size_t>(length), u'\0');
    // The BYTE casts keep a char above 0x7F from sign-extending over the other byte.
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<BYTE>(raw[2 * i]) | (static_cast<BYTE>(raw[2 * i + 1]) << 8));
    return CString(std::move(units));
}

DWORD CArchive::NextStoreNumber()
{
    if (m_storeCount >= kMaxMapCount)
        throw CArchiveException(CArchiveException::badIndex);
    return ++m_storeCount;
}

void CArchive::WriteObject(const CObject* object)
{
    if (m_loading)
        throw CArchiveException(CArchiveException::readOnly);
    if (!object) {
        *this << kNullTag;
        return;
    }
    // Looked up by address, so an object must stay alive until storing ends; another one at the
    // same address would go out as a back-reference to it.
    if (auto it = m_storeMap.find(object); it != m_storeMap.end()) {
        if (it->second < kBigObjectTag)
            *this << static_cast<WORD>(it->second);
        else
            *this << kBigObjectTag << it->second;
        return;
    }
    const CRuntimeClass* cls = object->GetRuntimeClass();
    if (cls->m_wSchema == 0xFFFF)
        throw CNotSupportedException();
    const UINT nameLength = static_cast<UINT>(std::strlen(cls->m_lpszClassName));
    if (nameLength >= kMaxClassNameLength)
        throw CArchiveException(CArchiveException::badClass);
    // The class goes out in full every time it introduces an object; readers also accept the
    // class back-reference form, but older readers of this format may not.
    *this << kNewClassTag << static_cast<WORD>(cls->m_wSchema) << static_cast<WORD>(nameLength);
    Write(cls->m_lpszClassName, nameLength);
    // Each new object takes two numbers: the first gets class 1 and object 2, the next class 3 and
    // object 4, even when the class is the same.
    NextStoreNumber(); // the class
    // Registered before Serialize, so a cycle back to this object finds its number instead of
    // recursing without end.
    m_storeMap.emplace(object, NextStoreNumber());
    const_cast<CObject*>(object)->Serialize(*this);
}

void CArchive::AddLoadEntry(const CRuntimeClass* cls, CObject* object)
{
    // The size includes the null entry, so the last number allowed is the same as in
    // NextStoreNumber.
    if (m_loadMap.size() > kMaxMapCount)
        throw CArchiveException(CArchiveException::badIndex);
    m_loadMap.push_back({ cls, object });
}

const CRuntimeClass* CArchive::ReadClassDescription(UINT& schema)
{
    WORD wireSchema;
    WORD nameLength;
    *this >> wireSchema >> nameLength;
    // Keeps the read inside the name array, which gets no terminator; the view carries the length.
    if (nameLength >= kMaxClassNameLength)
        throw CArchiveException(CArchiveException::badClass);
    char name[kMaxClassNameLength];
    EnsureRead(name, nameLength);
    const CRuntimeClass* cls = CRuntimeClass::FromName(std::string_view(name, nameLength));
    if (!cls)
        throw CArchiveException(CArchiveException::badClass);
    if (cls->m_wSchema == 0xFFFF)
        throw CNotSupportedException();
    if (cls->m_wSchema != wireSchema)
        throw CArchiveException(CArchiveException::badSchema);
    schema = wireSchema;
    return cls;
}

CObject* CArchive::ReadObject(const CRuntimeClass* expectedClass)
{
    if (!m_loading)
        throw CArchiveException(CArchiveException::writeOnly);
    WORD tag;
    *this >> tag;
    DWORD value;
    // Both forms end as one 32-bit value with the class flag in its top bit. The new-class tag
    // 0xFFFF passes through here too, but is recognised below by the tag, not by the value.
    if (tag == kBigObjectTag)
        *this >> value;
    else
        value = (static_cast<DWORD>(tag & kClassTag) << 16) | (tag & ~kClassTag);

    const CRuntimeClass* cls = nullptr;
    UINT schema = 0;
    if (tag == kNewClassTag) {
        cls = ReadClassDescription(schema);
        // Numbered before the object, as WriteObject does; a class back-reference adds no class
        // entry.
        AddLoadEntry(cls, nullptr);
    } else if (value & kBigClassTag) {
        const DWORD index = value & ~kBigClassTag;
        if (index == 0 || index >= m_loadMap.size() || !m_loadMap[index].cls)
            throw CArchiveException(CArchiveException::badIndex);
        cls = m_loadMap[index].cls;
        schema = cls->m_wSchema;
    } else {
        if (value == 0)
            return nullptr;
        if (value >= m_loadMap.size() || !m_loadMap[value].object)
            throw CArchiveException(CArchiveException::badIndex);
        // The pointer handed out earlier, so the caller gains no second object to delete.
        CObject* known = m_loadMap[value].object;
        if (expectedClass && !known->IsKindOf(expectedClass))
            throw CArchiveException(CArchiveException::badClass);
        return known;
    }

    if (expectedClass && !cls->IsDerivedFrom(expectedClass))
        throw CArchiveException(CArchiveException::badClass);
    std::unique_ptr<CObject> object(cls->CreateObject());
    if (!object)
        throw CArchiveException(CArchiveException::badClass);
    // Numbered before its record, so back-references inside the record resolve.
    AddLoadEntry(nullptr, object.get());
    // An index, since nested reads can grow the vector and move its entries.
    const size_t entry = m_loadMap.size() - 1;
    // Nested ReadObject calls set their own schema; putting this one back lets the outer record go
    // on asking for its own.
    const UINT savedSchema = m_objectSchema;
    m_objectSchema = schema;
    try {
        object->Serialize(*this);
    } catch (...) {
        m_objectSchema = savedSchema;
        m_loadMap[entry].object = nullptr; // never hand out a destroyed object
        throw;
    }
    m_objectSchema = savedSchema;
    return object.release();
}

// Sets capacity only; no number is given out.
void CArchive::ReserveLoadEntries(size_t count) { m_loadMap.reserve(std::min<size_t>(count, kMaxMapCount)); }

void CArchive::ForgetLoadedObjects(size_t first)
{
    // The entries stay, so later numbers do not shift; a back-reference to a cleared one raises
    // badIndex.
    for (size_t i = first; i < m_loadMap.size(); ++i)
        m_loadMap[i].object = nullptr;
}

void CArchive::ReplaceLoadedObjects(const std::unordered_map<const CObject*, CObject*>& replacements)
{
    if (replacements.empty())
        return;
    for (LoadEntry& entry : m_loadMap) {
        if (!entry.object)
            continue;
        // Compares addresses without touching the old object. Each entry is looked up once, so
        // replacements do not chain: with A to B and B to C, an entry holding A becomes B.
        auto it = replacements.find(entry.object);
        if (it != replacements.end())
            entry.object = it->second;
    }
}
