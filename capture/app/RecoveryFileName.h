#pragma once
// Names of recovery copies: "~~AutoSave", the instance slot as one digit, the generation
// character, the name part taken from the document's title, ".QSA". Generation "0" is the
// current copy, "1" the one before it, "9" a copy being written (never offered).
// Names come from a folder listing, so parsing checks every character it reads.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct SFileParts {
    std::u16string name; // the name part
    int slot = -1; // 0..9
    int generation = 0; // 0 or 1
};

namespace recovery_names {

inline constexpr std::u16string_view kPrefix = u"~~AutoSave";
inline constexpr std::u16string_view kExtension = u".QSA";
inline constexpr char16_t kCurrent = u'0';
inline constexpr char16_t kPrevious = u'1';
inline constexpr char16_t kWriting = u'9';

// The name part of a title read as a path: without folders and without the last extension,
// cut so that the whole file name fits a file-name component (255 bytes of UTF-8) without
// splitting a character. A title that leaves nothing is named "Untitled".
std::u16string NamePartOfTitle(std::u16string_view title);

// The file name (no folder) of the copy of this slot and generation.
std::u16string FileName(int slot, char16_t generation, std::u16string_view namePart);
std::filesystem::path FilePath(
    const std::filesystem::path& folder, int slot, char16_t generation, std::u16string_view namePart);

// The parts of a recovery copy's path; empty when the file name has another form.
std::optional<SFileParts> Parse(std::u16string_view path);

// Beside the copies of a document that was opened from a file, a note names that file, so a
// recovered document is saved as what it was: "~~AutoSave", the slot, "P", the name part, ".txt".
inline constexpr char16_t kNote = u'P';
inline constexpr std::u16string_view kNoteExtension = u".txt";
std::u16string NoteFileName(int slot, std::u16string_view namePart);
std::filesystem::path NotePath(const std::filesystem::path& folder, int slot, std::u16string_view namePart);
// The slot and name part of a note's path (generation 0); empty when the name has another form.
std::optional<SFileParts> ParseNote(std::u16string_view path);
// A note's bytes: the file's absolute path in UTF-8, with a document file's extension. Empty
// when the bytes are anything else (too long, not text, a relative path, another kind of file).
std::u16string PathOfNote(std::string_view bytes);

} // namespace recovery_names
