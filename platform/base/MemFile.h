#pragma once
// CMemFile: a file in memory, growing as it is written. Reads stop at the end of the written
// data, so an archive over it sees a short read exactly where the bytes end.

#include "platform/base/File.h"

#include <vector>

class CMemFile : public CFile {
public:
    explicit CMemFile(UINT growBytes = 1024);
    // A file that starts with a copy of these bytes, positioned at the start.
    CMemFile(const BYTE* data, UINT size, UINT growBytes = 0);

    bool Open(const CString& path, UINT openFlags, CFileException* error = nullptr) override;
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetLength() const override;
    void SetLength(ULONGLONG length) override;
    ULONGLONG GetPosition() const override;
    void Flush() override { }
    void Close() override { }
    void Abort() override { }

    // Replaces the contents with a copy of the bytes; the position goes to the start.
    void Attach(const BYTE* data, UINT size, UINT growBytes = 0);
    // Hands the contents over and leaves the file empty.
    std::vector<BYTE> Detach();
    const BYTE* GetData() const noexcept { return m_data.data(); }

private:
    std::vector<BYTE> m_data;
    size_t m_position = 0;
    UINT m_growBytes;
};
