#pragma once
// CFile: a binary file over a POSIX descriptor, with the class library's open flags. Paths are
// CString (UTF-16) and go to the system as UTF-8. Failures raise CFileException, except Open,
// which reports through its result and the optional exception record.

#include "platform/base/Exceptions.h"
#include "platform/base/String.h"

class CFile {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    CFile() = default;
    CFile(const CString& path, UINT openFlags); // throws CFileException
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;
    virtual ~CFile();

    virtual bool Open(const CString& path, UINT openFlags, CFileException* error = nullptr);
    // Reads up to count bytes; fewer only at the end of the file.
    virtual UINT Read(void* buffer, UINT count);
    virtual void Write(const void* buffer, UINT count);
    virtual ULONGLONG Seek(LONGLONG offset, UINT from);
    virtual ULONGLONG GetLength() const;
    virtual void SetLength(ULONGLONG length);
    virtual ULONGLONG GetPosition() const;
    virtual void Flush();
    virtual void Close();
    // Closes without raising.
    virtual void Abort();

    ULONGLONG SeekToEnd() { return Seek(0, end); }
    void SeekToBegin() { Seek(0, begin); }
    bool IsOpen() const noexcept { return m_fd >= 0; }
    const CString& GetFilePath() const noexcept { return m_path; }

    static bool Remove(const CString& path) noexcept;
    static bool Rename(const CString& from, const CString& to) noexcept;

protected:
    [[noreturn]] void ThrowOsError(int error) const;

    int m_fd = -1;
    CString m_path;
};
