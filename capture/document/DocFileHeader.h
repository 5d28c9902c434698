#pragma once
// The frame of a document file around its pages: the version word, the magic, the creator and
// modifier lines, and the tests made on a file before it is opened.

#include "capture/model/DocumentVersion.h"
#include "platform/base/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <exception>

class CArchive;
class CFile;
class CString;

// After the version word of every file this program writes.
inline constexpr char kDocumentMagic[] = "KavroMeetingFile\r\n";
inline constexpr size_t kDocumentMagicLength = 18;
// The older header, read but never written: this line, then a 32-bit version.
inline constexpr char kTemplateMagic[] = "Halvikplate\r\n";
inline constexpr size_t kTemplateMagicLength = 13;
// A file shorter than this has no header, whatever it holds.
inline constexpr uint64_t kMinimumHeaderedFileLength = 17;
// Header lines are a program name and version; anything longer is not a document.
inline constexpr size_t kMaxHeaderLineBytes = 4096;

inline constexpr char16_t kCreatorPrefix[] = u"Original Creator: ";
inline constexpr char16_t kModifierPrefix[] = u"Last Modified By: ";
// Written last, never read.
inline constexpr char kDocumentTrailer[] = "v0.0\n";

// Reads the header up to and including the two text lines; sets DocumentLoadVersion,
// LastModifierVersion and OriginalCreatorVersion and replaces creatorText (which the older
// header leaves as it is). Returns the version word. Raises CArchiveException on a line above
// kMaxHeaderLineBytes or a stream that ends inside the version.
uint32_t ReadDocFileHeader(CArchive& ar, CString& creatorText);

struct SFileHeaderProbe {
    bool exists = false;
    bool hasHeader = false;
    uint32_t version = 0;
};

// The document's own values between the header lines and the page list.
struct SDocFileFields {
    uint16_t highestUserId = 0;
    int32_t boardWidth = 0;
    int32_t boardHeight = 0;
    uint16_t userId = 0;
    int64_t creationTime = 0;
    int32_t elapsedMs = 0;
};
// A document time that does not fit the 32-bit field is written as this marker followed by the
// 64-bit value, the class library's own time encoding, so times after 2038 survive.
inline constexpr uint32_t kLongTimeMarker = 0x8000000Au;
// From this version the elapsed time is honoured; above it a reserved field follows it.
inline constexpr int kElapsedTimeVersion = 515;
// Reads the values as a file of that document version holds them, after the header lines.
SDocFileFields ReadDocFileFields(CArchive& ar, int documentVersion);

// Tests an open file (or none) for either header, from its start, without an archive.
SFileHeaderProbe CheckFileHeader(CFile* file);

// True when an old file names a movie (".swf" or ".flv") in a movie object's record. Reads the
// file from its start in bounded pieces; the file's position is left anywhere.
bool ScanOldFileForFlashMovies(CFile& file);

// Opens the file and tests it for a header; a file older than the current version is scanned
// for movies as well, so that its movie records are read the way they were written.
SFileHeaderProbe ProbeDocFile(const CString& path);
// A "qsax" or "iwb" file: read whatever its version word says.
bool IsLenientDocumentFile(const CString& path);
// Why a probed file cannot be opened: 0 when it may be read, else the message id of the reason
// (not found, not a document, made by a newer version; "qsax" and "iwb" files are read whatever
// their version).
unsigned RefusalOfProbe(const SFileHeaderProbe& probe, const CString& path);
// The version a probed file's records are read as: the current one for the current version word
// and for "qsax" and "iwb" files, else the file's word.
int DocumentVersionOf(const SFileHeaderProbe& probe, const CString& path);

// What is wrong with a document file whose reading failed, in the words shown to the person: cut
// short, a record that is not what the program writes, a record asking for more memory than
// there is, or the system's reason for a failed read. position is where the reading stood.
CString DescribeReadFailure(const std::exception& failure, const CString& path, ULONGLONG position);
// Where a reading of file through ar stands, for DescribeReadFailure: the start when there is no
// reading yet or the file's length cannot be had.
ULONGLONG ReadPosition(CFile& file, const CArchive* ar);
