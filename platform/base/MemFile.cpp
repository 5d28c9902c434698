/*
 * Keeps a file's bytes in a vector and one position that Read, Write and Seek share. Seek may
 * leave the position past the end: Read then returns 0, while Write fills the gap with zeros.
 * Lengths and positions beyond kMaxLength raise CFileException, and SetLength pulls the position
 * back to the new end when it cuts the data shorter.
 */
#include "platform/base/MemFile.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Files in memory stay below 4 GiB, the limit of the 32-bit sizes callers pass.
constexpr ULONGLONG kMaxLength = std::numeric_limits<UINT>::max();

} // namespace

CMemFile::CMemFile(UINT growBytes)
    : m_growBytes(growBytes ? growBytes : 1024)
{
}

CMemFile::CMemFile(const BYTE* data, UINT size, UINT growBytes)
    : m_growBytes(growBytes ? growBytes : 1024)
{
    Attach(data, size, growBytes);
}

bool CMemFile::Open(const CString&, UINT, CFileException* error)
{
    if (error)
        *error = CFileException(CFileException::genericException);
    return false;
}

UINT CMemFile::Read(void* buffer, UINT count)
{
    // Past the end, the unsigned subtraction below would wrap around to a huge count.
    if (m_position >= m_data.size())
        return 0;
    const size_t n = std::min<size_t>(count, m_data.size() - m_position);
    std::memcpy(buffer, m_data.data() + m_position, n);
    m_position += n;
    return static_cast<UINT>(n);
}

void CMemFile::Write(const void* buffer, UINT count)
{
    if (count == 0)
        return;
    const ULONGLONG endPos = static_cast<ULONGLONG>(m_position) + count;
    if (endPos > kMaxLength)
        throw CFileException(CFileException::diskFull);
    if (endPos > m_data.size()) {
        if (endPos > m_data.capacity()) {
            // Rounds up to whole growth steps: an end of 1500 with steps of 1024 gives 2048.
            // Reserving at least half as much again keeps many small writes from reallocating at
            // each step.
            const size_t grown = ((endPos + m_growBytes - 1) / m_growBytes) * m_growBytes;
            m_data.reserve(std::max<size_t>(grown, m_data.capacity() + m_data.capacity() / 2));
        }
        m_data.resize(endPos);
    }
    std::memcpy(m_data.data() + m_position, buffer, count);
    m_position = endPos;
}

ULONGLONG CMemFile::Seek(LONGLONG offset, UINT from)
{
    LONGLONG base = 0;
    // Any value other than current or end counts from the start.
    if (from == current)
        base = static_cast<LONGLONG>(m_position);
    else if (from == end)
        base = static_cast<LONGLONG>(m_data.size());
    const LONGLONG target = base + offset;
    if (target < 0 || static_cast<ULONGLONG>(target) > kMaxLength)
        throw CFileException(CFileException::badSeek);
    m_position = static_cast<size_t>(target);
    return static_cast<ULONGLONG>(target);
}

ULONGLONG CMemFile::GetLength() const { return m_data.size(); }

void CMemFile::SetLength(ULONGLONG length)
{
    if (length > kMaxLength)
        throw CFileException(CFileException::diskFull);
    m_data.resize(static_cast<size_t>(length));
    m_position = std::min<size_t>(m_position, m_data.size());
}

ULONGLONG CMemFile::GetPosition() const { return m_position; }

void CMemFile::Attach(const BYTE* data, UINT size, UINT growBytes)
{
    if (growBytes)
        m_growBytes = growBytes;
    // With null data the size is ignored and the file becomes empty.
    m_data.assign(data, data + (data ? size : 0));
    m_position = 0;
}

std::vector<BYTE> CMemFile::Detach()
{
    std::vector<BYTE> out = std::move(m_data);
    m_data.clear();
    m_position = 0;
    return out;
}
