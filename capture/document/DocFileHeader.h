#pragma once
// The frame of a document file around its pages: the version word, the magic, the creator and
// modifier lines, and the tests made on a file before it is opened.

#include "capture/model/DocumentVersion.h"
#include "platform/base/WinTypes.h"

#include <cstddef>
#include <cstdint>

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

// Tests an open file (or none) for either header, from its start, without an archive.
SFileHeaderProbe CheckFileHeader(CFile* file);

// True when an old file names a movie (".swf" or ".flv") in a movie object's record. Reads the
// file from its start in bounded pieces; the file's position is left anywhere.
bool ScanOldFileForFlashMovies(CFile& file);

// Opens the file and tests it for a header; a file older than the current version is scanned
// for movies as well, so that its movie records are read the way they were written.
SFileHeaderProbe ProbeDocFile(const CString& path);
