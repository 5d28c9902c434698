#pragma once
// CArchive: the document archive's byte stream over a CFile. Integers and floats are
// little-endian in their native widths; counts, texts and object references use the class
// library's encodings:
//
//   count word   u16 below 0xFFFF, else 0xFFFF + u32
//   text         narrow (ANSI code page): length as u8 below 0xFF, else 0xFF + u16 below
//                0xFFFE, else 0xFF 0xFFFF + u32; then the bytes. A wide text is the same
//                after the marker 0xFF 0xFFFE, with UTF-16LE units.
//   object       0x0000 null; 0xFFFF + class description + record; 0x8000+n new object of
//                class n + record; n back-reference; 0x7FFF + u32 long form of the last two.
//   class        u16 schema, u16 name length (below 64), the ASCII name.
//
// Every failure raises CArchiveException (or CFileException from the file underneath):
// nothing is ever read beyond the end of the stream, and sizes read from the stream are
// checked against the bytes that remain before anything is allocated for them. A loading
// archive asks the file for its length and position once and counts from there, so the
// check costs no system call; Flush hands the position back to the file and asks again.

#include "platform/base/Exceptions.h"
#include "platform/base/Object.h"
#include "platform/base/String.h"

#include <memory>
#include <unordered_map>
#include <vector>

class CFile;

class CArchive {
public:
    enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2 };

    // The largest number of numbered classes and objects in one archive.
    static constexpr DWORD kMaxMapCount = 0x3FFFFFFE;

    CArchive(CFile* file, UINT mode, int bufferSize = 4096);
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;
    // Flushes a storing archive that was not closed, swallowing errors (call Close to see them).
    ~CArchive();

    bool IsLoading() const noexcept { return m_loading; }
    bool IsStoring() const noexcept { return !m_loading; }
    CFile* GetFile() const noexcept { return m_file; }

    // Storing: writes the buffer to the file. Loading: puts the file back at the archive's
    // logical position, so the caller may use the file directly.
    void Flush();
    void Close();
    void Abort() noexcept;

    UINT Read(void* buffer, UINT count);
    void Write(const void* buffer, UINT count);
    // Reads exactly count bytes or raises end of file.
    void EnsureRead(void* buffer, UINT count);

    // Bytes left between the archive's position and the end of the file.
    ULONGLONG GetRemaining() const;
    // Raises end of file when fewer than count bytes remain; readers call it before they
    // allocate for a size read from the stream.
    void CheckRemaining(ULONGLONG count) const;

    CArchive& operator<<(BYTE v) { return WriteLE(v); }
    CArchive& operator<<(char v) { return WriteLE(static_cast<BYTE>(v)); }
    CArchive& operator<<(signed char v) { return WriteLE(static_cast<BYTE>(v)); }
    CArchive& operator<<(WORD v) { return WriteLE(v); }
    CArchive& operator<<(short v) { return WriteLE(static_cast<WORD>(v)); }
    CArchive& operator<<(DWORD v) { return WriteLE(v); }
    CArchive& operator<<(int v) { return WriteLE(static_cast<DWORD>(v)); }
    CArchive& operator<<(LONGLONG v) { return WriteLE(static_cast<ULONGLONG>(v)); }
    CArchive& operator<<(ULONGLONG v) { return WriteLE(v); }
    CArchive& operator<<(float v);
    CArchive& operator<<(double v);
    CArchive& operator<<(bool v) = delete; // the width of a flag differs between records
    CArchive& operator<<(const CString& text)
    {
        WriteString(text);
        return *this;
    }

    CArchive& operator>>(BYTE& v) { return ReadLE(v); }
    CArchive& operator>>(char& v) { return ReadAs<BYTE>(v); }
    CArchive& operator>>(signed char& v) { return ReadAs<BYTE>(v); }
    CArchive& operator>>(WORD& v) { return ReadLE(v); }
    CArchive& operator>>(short& v) { return ReadAs<WORD>(v); }
    CArchive& operator>>(DWORD& v) { return ReadLE(v); }
    CArchive& operator>>(int& v) { return ReadAs<DWORD>(v); }
    CArchive& operator>>(LONGLONG& v) { return ReadAs<ULONGLONG>(v); }
    CArchive& operator>>(ULONGLONG& v) { return ReadLE(v); }
    CArchive& operator>>(float& v);
    CArchive& operator>>(double& v);
    CArchive& operator>>(bool& v) = delete;
    CArchive& operator>>(CString& text)
    {
        text = ReadString();
        return *this;
    }

    void WriteCount(DWORD_PTR count);
    DWORD_PTR ReadCount();

    // Texts are written narrow through the ANSI code page; WriteWideString keeps UTF-16.
    void WriteString(const CString& text);
    void WriteWideString(const CString& text);
    // Reads either form.
    CString ReadString();

    void WriteObject(const CObject* object);
    // Null for a null reference; otherwise an object of expectedClass (or derived from it)
    // when given. A new object belongs to the caller.
    CObject* ReadObject(const CRuntimeClass* expectedClass);
    CArchive& operator<<(const CObject* object)
    {
        WriteObject(object);
        return *this;
    }
    CArchive& operator>>(CObject*& object)
    {
        object = ReadObject(nullptr);
        return *this;
    }

    // Loading: later back-references to each old object yield its replacement instead, for a
    // reader that swaps an object it read for another (and deletes the old one).
    void ReplaceLoadedObjects(const std::unordered_map<const CObject*, CObject*>& replacements);
    // How many objects and classes the load has numbered so far; the objects numbered from
    // first on can no longer be reached by a later back-reference (their classes still can).
    size_t GetLoadedCount() const { return m_loadMap.size(); }
    // Room for that many numbered objects and classes, made now on the calling thread.
    void ReserveLoadEntries(size_t count);
    void ForgetLoadedObjects(size_t first);

    // The schema of the class whose object is reading its record; (UINT)-1 outside ReadObject.
    UINT GetObjectSchema() const noexcept { return m_objectSchema; }
    void SetObjectSchema(UINT schema) noexcept { m_objectSchema = schema; }

private:
    template <typename T> CArchive& WriteLE(T v)
    {
        BYTE bytes[sizeof(T)];
        for (size_t i = 0; i < sizeof(T); ++i)
            bytes[i] = static_cast<BYTE>(static_cast<ULONGLONG>(v) >> (8 * i));
        Write(bytes, sizeof(T));
        return *this;
    }
    template <typename T> CArchive& ReadLE(T& v)
    {
        BYTE bytes[sizeof(T)];
        EnsureRead(bytes, sizeof(T));
        ULONGLONG value = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<ULONGLONG>(bytes[i]) << (8 * i);
        v = static_cast<T>(value);
        return *this;
    }
    template <typename Wire, typename T> CArchive& ReadAs(T& v)
    {
        Wire w;
        ReadLE(w);
        v = static_cast<T>(w);
        return *this;
    }

    void WriteStringLength(ULONGLONG length, bool wide);
    ULONGLONG ReadStringLength(bool& wide);
    const CRuntimeClass* ReadClassDescription(UINT& schema);
    void AddLoadEntry(const CRuntimeClass* cls, CObject* object);
    DWORD NextStoreNumber();
    void FillReadBuffer();
    void FlushWriteBuffer();
    // Loading: bytes taken from the file since m_fileLeft was known.
    void TakeFromFile(size_t count) noexcept;

    struct LoadEntry {
        const CRuntimeClass* cls; // set for a class entry
        CObject* object; // set for an object entry
    };

    CFile* m_file;
    bool m_loading;
    bool m_flushOnDelete;
    UINT m_objectSchema = static_cast<UINT>(-1);
    std::vector<BYTE> m_buffer;
    size_t m_bufferBegin = 0; // loading: next unread byte
    size_t m_bufferEnd = 0; // loading: end of buffered bytes; storing: bytes waiting
    // Loading: bytes of the file after what has been read from it, once asked for.
    mutable ULONGLONG m_fileLeft = 0;
    mutable bool m_fileLeftKnown = false;
    std::vector<LoadEntry> m_loadMap; // entry 0 stands for null
    std::unordered_map<const CObject*, DWORD> m_storeMap;
    DWORD m_storeCount = 0; // numbers handed out while storing
};
