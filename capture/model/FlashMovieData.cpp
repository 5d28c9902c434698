/*
 * Loads a movie file into memory and moves its name, kind and bytes through an archive. Loading
 * from disk yields null on failure, while an archive record with no bytes also yields null, so
 * callers hold either a movie with content or nothing. Reading and writing use the same field
 * order, which must change on both sides together.
 */
#include "capture/model/FlashMovieData.h"

#include "platform/base/Archive.h"
#include "platform/base/File.h"

#include <algorithm>
#include <cctype>

namespace {

// Movie files larger than this are not inserted.
constexpr ULONGLONG kMaxMovieBytes = 1ULL << 31;

CString FileNameOf(const CString& path)
{
    const std::u16string& s = path.str();
    const size_t slash = s.find_last_of(u"/\\");
    return CString(slash == std::u16string::npos ? s : s.substr(slash + 1));
}

bool HasVideoExtension(const CString& path)
{
    const std::u16string& s = path.str();
    if (s.size() < 4)
        return false;
    std::u16string tail = s.substr(s.size() - 4);
    // Only ASCII units go through tolower, whose argument must fit an unsigned char; "CLIP.FLV"
    // thus gives ".flv".
    for (auto& c : tail)
        c = static_cast<char16_t>(c < 128 ? std::tolower(static_cast<int>(c)) : c);
    return tail == u".flv";
}

} // namespace

CFlashMovieData::CFlashMovieData(CString name, uint8_t kind, std::vector<uint8_t> bytes)
    : m_name(std::move(name))
    , m_kind(kind)
    , m_bytes(std::move(bytes))
{
}

std::unique_ptr<CFlashMovieData> CFlashMovieData::CreateFromFile(const CString& path, uint8_t kind)
{
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
        return nullptr;
    const ULONGLONG length = file.GetLength();
    // The limit itself is refused too, so an accepted length fits the 32-bit read count here and
    // the 32-bit size in the record.
    if (length == 0 || length >= kMaxMovieBytes) {
        file.Abort();
        return nullptr;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    const bool read = file.Read(bytes.data(), static_cast<UINT>(length)) == length;
    file.Abort();
    if (!read)
        return nullptr;
    // A kind given by the caller wins over the extension.
    if (kind == kOther)
        kind = HasVideoExtension(path) ? kVideo : kFlash;
    return std::make_unique<CFlashMovieData>(FileNameOf(path), kind, std::move(bytes));
}

std::unique_ptr<CFlashMovieData> CFlashMovieData::ReadFrom(CArchive& ar)
{
    CString name;
    BYTE kind;
    DWORD size;
    ar >> name >> kind >> size;
    // Name and kind are already consumed here, so an empty record leaves the archive just past its
    // end.
    if (size == 0)
        return nullptr;
    ar.CheckRemaining(size);
    std::vector<uint8_t> bytes(size);
    ar.EnsureRead(bytes.data(), size);
    // A kind byte other than 1 or 2, say 7, becomes kOther.
    return std::make_unique<CFlashMovieData>(
        std::move(name), kind == kFlash || kind == kVideo ? static_cast<Kind>(kind) : kOther, std::move(bytes));
}

void CFlashMovieData::WriteTo(const CFlashMovieData* movie, CArchive& ar)
{
    // A movie without bytes is stored like null, dropping its name.
    if (!movie || movie->m_bytes.empty()) {
        ar << CString() << BYTE { 0 } << DWORD { 0 };
        return;
    }
    ar << movie->m_name << static_cast<BYTE>(movie->m_kind) << static_cast<DWORD>(movie->m_bytes.size());
    ar.Write(movie->m_bytes.data(), static_cast<UINT>(movie->m_bytes.size()));
}
