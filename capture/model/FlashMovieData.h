#pragma once
// CFlashMovieData: the movie of a Flash page object (an SWF or FLV file) kept inside the
// document. Its bytes are held as they were inserted or read, and written back unchanged at
// every save; a player above the model plays them.

#include "platform/base/String.h"

#include <cstdint>
#include <memory>
#include <vector>

class CArchive;

class CFlashMovieData {
public:
    enum Kind : uint8_t { kOther = 0, kFlash = 1, kVideo = 2 };

    // Copies a movie file; kind 0 chooses by the extension (".flv" a video, else a Flash movie).
    // Null when the file cannot be read or is empty.
    static std::unique_ptr<CFlashMovieData> CreateFromFile(const CString& path, uint8_t kind);
    // Reads the movie data record: name, kind, size and the bytes. A size of 0 gives null. A
    // size beyond the bytes left raises the archive's end-of-file error before anything is
    // allocated, so the record reader never misaligns.
    static std::unique_ptr<CFlashMovieData> ReadFrom(CArchive& ar);
    // Writes the record; an empty one (no name, kind 0, size 0) for null.
    static void WriteTo(const CFlashMovieData* movie, CArchive& ar);

    CFlashMovieData(CString name, uint8_t kind, std::vector<uint8_t> bytes);

    const CString& GetName() const { return m_name; }
    uint8_t GetKind() const { return m_kind; }
    const std::vector<uint8_t>& GetBytes() const { return m_bytes; }

private:
    CString m_name;
    uint8_t m_kind;
    std::vector<uint8_t> m_bytes;
};
