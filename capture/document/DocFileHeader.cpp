#include "capture/document/DocFileHeader.h"

#include "capture/document/DocumentStrings.h"
#include "capture/document/VersionLine.h"
#include "capture/model/DocumentVersion.h"
#include "platform/base/Archive.h"
#include "platform/base/Exceptions.h"
#include "platform/base/File.h"
#include "platform/base/FileExtension.h"
#include "platform/ui/StringTable.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// Line reading that starts with bytes already taken from the stream (the four bytes that
// tell the two headers apart).
class CPendingLineReader {
public:
    CPendingLineReader(CArchive& ar, const BYTE* pending, size_t count)
        : m_ar(ar)
        , m_pending(pending, pending + count)
    {
    }

    bool ReadLine(std::string& line)
    {
        line.clear();
        BYTE b = 0;
        if (!Next(b))
            return false;
        for (;;) {
            if (b == '\n')
                return true;
            if (b == '\r') {
                if (Next(b) && b != '\n')
                    Append(line, b);
                return true;
            }
            Append(line, b);
            if (!Next(b))
                return true;
        }
    }

private:
    bool Next(BYTE& b)
    {
        if (m_used < m_pending.size()) {
            b = m_pending[m_used++];
            return true;
        }
        return m_ar.Read(&b, 1) == 1;
    }
    static void Append(std::string& line, BYTE b)
    {
        if (line.size() >= kMaxHeaderLineBytes)
            throw CArchiveException(CArchiveException::genericException);
        line.push_back(static_cast<char>(b));
    }

    CArchive& m_ar;
    std::vector<BYTE> m_pending;
    size_t m_used = 0;
};

// Every CR and LF removed, then "\r\n": how the header keeps its lines.
CString NormaliseLine(CString text)
{
    text.Remove(u'\r');
    text.Remove(u'\n');
    return text + u"\r\n";
}

bool StartsWith(const CString& text, const char16_t* prefix) { return text.view().starts_with(prefix); }

} // namespace

uint32_t ReadDocFileHeader(CArchive& ar, CString& creatorText)
{
    BYTE first[4];
    ar.EnsureRead(first, sizeof first);

    uint32_t version = 0;
    bool modifierRead = false;
    CString modifier;
    std::string line;
    if (std::memcmp(first, kTemplateMagic, 4) == 0) {
        CPendingLineReader reader(ar, nullptr, 0);
        reader.ReadLine(line); // the rest of the magic line
        DWORD word = 0;
        ar >> word;
        version = word;
    } else {
        version = static_cast<uint32_t>(first[0] | (first[1] << 8));
        CPendingLineReader reader(ar, first + 2, 2);
        reader.ReadLine(line); // the magic, not compared: the probe has looked at it
        reader.ReadLine(line);
        CString creator = CString::FromAnsi(line);
        constexpr int kDoublePrefix = 36; // "Original Creator: " twice
        const int modifierAt = creator.Find(kModifierPrefix, kDoublePrefix);
        if (StartsWith(creator, u"Original Creator: Original Creator: ") && modifierAt >= kDoublePrefix) {
            // Older writers put both lines on one.
            creator = creator.Mid(kDoublePrefix, modifierAt - kDoublePrefix);
        } else {
            if (StartsWith(creator, kCreatorPrefix))
                creator = creator.Mid(18);
            reader.ReadLine(line);
            modifier = CString::FromAnsi(line);
            modifierRead = true;
        }
        creatorText = NormaliseLine(creator);
    }

    DocumentLoadVersion = static_cast<int>(std::min<uint32_t>(version, INT_MAX));
    if (modifierRead && !modifier.IsEmpty()) {
        if (StartsWith(modifier, kModifierPrefix))
            modifier = modifier.Mid(18);
        LastModifierVersion = ParseVersionLine(NormaliseLine(modifier));
        LastModifiedByThisProgram = NamesThisProgram(modifier);
    } else {
        LastModifierVersion = ParseVersionLine(creatorText);
        LastModifiedByThisProgram = NamesThisProgram(creatorText);
    }
    OriginalCreatorVersion = ParseVersionLine(creatorText);
    OriginalCreatorVersion.build = 0;
    return version;
}

SFileHeaderProbe CheckFileHeader(CFile* file)
{
    SFileHeaderProbe probe;
    if (!file)
        return probe;
    probe.exists = true;
    if (file->GetLength() < kMinimumHeaderedFileLength)
        return probe;
    BYTE bytes[20] = {};
    file->SeekToBegin();
    const UINT got = file->Read(bytes, sizeof bytes);
    if (got >= 17 && std::memcmp(bytes, kTemplateMagic, kTemplateMagicLength) == 0) {
        probe.hasHeader = true;
        probe.version = static_cast<uint32_t>(bytes[13]) | (static_cast<uint32_t>(bytes[14]) << 8)
            | (static_cast<uint32_t>(bytes[15]) << 16) | (static_cast<uint32_t>(bytes[16]) << 24);
        return probe;
    }
    if (got >= 20 && std::memcmp(bytes + 2, kDocumentMagic, kDocumentMagicLength) == 0) {
        probe.hasHeader = true;
        probe.version = static_cast<uint32_t>(bytes[0] | (bytes[1] << 8));
    }
    return probe;
}

namespace {

constexpr size_t kScanChunk = 10000;
constexpr char kFlashClassName[] = "CWBFlashObject";
constexpr size_t kFlashClassNameLength = sizeof kFlashClassName - 1;
constexpr int kExtensionSearchSpan = 100;

bool IsMovieExtensionAt(const std::vector<BYTE>& bytes, size_t i)
{
    if (i + 4 > bytes.size() || bytes[i] != '.')
        return false;
    for (const char* extension : { ".swf", ".flv", ".SWF", ".FLV" })
        if (std::memcmp(&bytes[i], extension, 4) == 0)
            return true;
    return false;
}

} // namespace

bool ScanOldFileForFlashMovies(CFile& file)
{
    // A window of the file kept so that every 'C' sees its 10000 following bytes. A test only
    // passes when the class name lies before the first zero byte after the 'C', so the next
    // zero and the next class name are found once per window instead of once per 'C', which
    // keeps a file full of 'C' bytes linear.
    std::vector<BYTE> window;
    bool atEnd = false;
    file.SeekToBegin();
    std::vector<BYTE> chunk(kScanChunk * 4);
    size_t processed = 0; // offset within the window of the next byte to look at
    for (;;) {
        while (!atEnd && window.size() - processed < kScanChunk + kFlashClassNameLength) {
            const UINT got = file.Read(chunk.data(), static_cast<UINT>(chunk.size()));
            if (got == 0)
                atEnd = true;
            window.insert(window.end(), chunk.begin(), chunk.begin() + got);
        }
        const size_t limit = atEnd ? window.size() : window.size() - kScanChunk;
        if (processed >= limit)
            return false;

        // From the back: where the next zero byte, the next class name and the next movie
        // extension begin, so that each 'C' is tested in a bounded number of steps.
        const size_t n = window.size();
        std::vector<uint32_t> nextZero(n + 1, static_cast<uint32_t>(n));
        std::vector<uint32_t> nextName(n + 1, static_cast<uint32_t>(n));
        std::vector<uint32_t> nextMovie(n + 1, static_cast<uint32_t>(n));
        for (size_t i = n; i-- > processed;) {
            nextZero[i] = window[i] == 0 ? static_cast<uint32_t>(i) : nextZero[i + 1];
            const bool nameHere = i + kFlashClassNameLength <= n
                && std::memcmp(&window[i], kFlashClassName, kFlashClassNameLength) == 0;
            nextName[i] = nameHere ? static_cast<uint32_t>(i) : nextName[i + 1];
            nextMovie[i] = IsMovieExtensionAt(window, i) ? static_cast<uint32_t>(i) : nextMovie[i + 1];
        }
        for (size_t p = processed; p < limit; ++p) {
            if (window[p] != 'C')
                continue;
            // The test chunk: up to 10000 bytes from the 'C'; the class name must lie before
            // its first zero byte.
            const size_t end = std::min(n, p + kScanChunk);
            if (nextName[p] + kFlashClassNameLength > std::min<size_t>(nextZero[p], end))
                continue;
            if (p + 76 >= end)
                continue;
            size_t start;
            if (window[p + 76] != 0xFF)
                start = 77 + window[p + 76];
            else
                start = 79 + ((p + 77 < end && window[p + 77]) || (p + 78 < end && window[p + 78]) ? 1 : 0);
            for (size_t j = p + start; j < p + start + kExtensionSearchSpan && j < end; ++j) {
                if (window[j] != '.')
                    continue;
                // A movie extension in the text from j up to its zero byte, inside the chunk.
                const size_t textEnd = std::min<size_t>(nextZero[j], end);
                if (nextMovie[j] + 4 <= textEnd)
                    return true;
            }
        }
        processed = limit;
        if (atEnd)
            return false;
        // Keep only what later tests still need.
        window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(processed));
        processed = 0;
    }
}

SFileHeaderProbe ProbeDocFile(const CString& path)
{
    SFileHeaderProbe probe;
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
        return probe;
    try {
        probe = CheckFileHeader(&file);
        if (probe.hasHeader && probe.version < static_cast<uint32_t>(kCurrentDocumentVersion))
            OldFileHasFlashMovies = ScanOldFileForFlashMovies(file);
    } catch (const CException&) {
        probe.exists = true;
        probe.hasHeader = false;
    }
    file.Abort();
    return probe;
}

SDocFileFields ReadDocFileFields(CArchive& ar, int documentVersion)
{
    SDocFileFields fields;
    WORD highestUserId = 0;
    WORD userId = 0;
    ar >> highestUserId >> fields.boardWidth >> fields.boardHeight >> userId;
    fields.highestUserId = highestUserId;
    fields.userId = userId;
    int32_t time32 = 0;
    ar >> time32;
    if (static_cast<uint32_t>(time32) == kLongTimeMarker) {
        LONGLONG time64 = 0;
        ar >> time64;
        fields.creationTime = time64;
    } else {
        fields.creationTime = time32;
    }
    ar >> fields.elapsedMs;
    if (documentVersion > kElapsedTimeVersion) {
        int32_t reserved = 0;
        ar >> reserved;
    }
    return fields;
}

bool IsLenientDocumentFile(const CString& path)
{
    CString extension = GetFileExtension(path);
    if (!extension.IsEmpty())
        extension = extension.Mid(1);
    return extension.CompareNoCase(u"qsax") == 0 || extension.CompareNoCase(u"iwb") == 0;
}

unsigned RefusalOfProbe(const SFileHeaderProbe& probe, const CString& path)
{
    if (!probe.exists)
        return kIdsFileNotFound;
    if (!probe.hasHeader)
        return kIdsFileTypeNotSupported;
    if (probe.version > static_cast<uint32_t>(kCurrentDocumentVersion) && !IsLenientDocumentFile(path))
        return kIdsFileFromNewerVersion;
    return 0;
}

int DocumentVersionOf(const SFileHeaderProbe& probe, const CString& path)
{
    const uint32_t current = static_cast<uint32_t>(kCurrentDocumentVersion);
    return (probe.version == current || IsLenientDocumentFile(path)) ? kCurrentDocumentVersion
                                                                     : static_cast<int>(probe.version);
}

namespace {

// Every file this program writes ends with its trailer; one cut short has lost it.
bool EndsWithTrailer(const CString& path, ULONGLONG& length)
{
    length = 0;
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
        return false;
    constexpr UINT kTrailerBytes = sizeof kDocumentTrailer - 1;
    char tail[kTrailerBytes] = {};
    bool ends = false;
    try {
        length = file.GetLength();
        if (length >= kTrailerBytes) {
            file.Seek(static_cast<LONGLONG>(length - kTrailerBytes), CFile::begin);
            ends = file.Read(tail, kTrailerBytes) == kTrailerBytes
                && std::memcmp(tail, kDocumentTrailer, kTrailerBytes) == 0;
        }
    } catch (const CException&) {
        ends = false;
    }
    file.Abort();
    return ends;
}

} // namespace

ULONGLONG ReadPosition(CFile& file, const CArchive* ar)
{
    if (!ar)
        return 0;
    try {
        const ULONGLONG length = file.GetLength();
        return length - std::min(ar->GetRemaining(), length);
    } catch (const CException&) {
        return 0;
    }
}

CString DescribeReadFailure(const std::exception& failure, const CString& path, ULONGLONG position)
{
    const auto number = [](ULONGLONG value) { return CString::FromUtf8(std::to_string(value)); };
    if (const auto* file = dynamic_cast<const CFileException*>(&failure); file && file->m_lOsError > 0)
        return FormatMessageText(
            LoadDocumentString(kIdsFileReadError), { CString::FromUtf8(std::strerror(file->m_lOsError)) });
    ULONGLONG length = 0;
    const bool whole = EndsWithTrailer(path, length);
    if (dynamic_cast<const std::bad_alloc*>(&failure) || dynamic_cast<const CMemoryException*>(&failure))
        return FormatMessageText(LoadDocumentString(kIdsFileAsksTooMuch), { number(std::min(position, length)) });
    // Content that runs past the end of a file without its trailer: the file stops short. In a
    // whole file it is a record whose count claims more than there is.
    const auto* archive = dynamic_cast<const CArchiveException*>(&failure);
    if (archive && archive->m_cause == CArchiveException::endOfFile && (!whole || position >= length))
        return FormatMessageText(LoadDocumentString(kIdsFileCutShort), { number(length) });
    return FormatMessageText(
        LoadDocumentString(kIdsFileRecordDamaged), { number(std::min(position, length)), number(length) });
}
