/*
 * Builds and reads the file names of recovery copies and of the notes beside them. Names are put
 * together from a title cut to size, and the two parsers take them apart again, refusing a name
 * that breaks the form instead of guessing at it. PathOfNote checks the content of a note rather
 * than its name. The functions keep no state and open no file, so they can be called in any order.
 */
#include "capture/app/RecoveryFileName.h"

#include <QString>

#include <array>

namespace recovery_names {

namespace {

    constexpr size_t kMaxComponentBytes = 255;

    size_t Utf8Bytes(char16_t unit)
    {
        if (unit < 0x80)
            return 1;
        if (unit < 0x800)
            return 2;
        // A surrogate half counts as two bytes: a pair makes the four of its character.
        if (unit >= 0xD800 && unit <= 0xDFFF)
            return 2;
        return 3;
    }

    std::u16string_view FileNameOf(std::u16string_view path)
    {
        const size_t slash = path.find_last_of(u"/\\");
        return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
    }

    // The prefix, the slot's digit, a mark (a generation or the note's) and the name part.
    std::u16string SlotFileName(int slot, char16_t mark, std::u16string_view namePart, std::u16string_view extension)
    {
        std::u16string name(kPrefix);
        // Forces the slot into one digit even when it is negative or above 9, since the parsers
        // read exactly one character for it: 12 gives 2 and -1 gives 9.
        name += static_cast<char16_t>(u'0' + (slot % 10 + 10) % 10);
        name += mark;
        name += namePart;
        name += extension;
        return name;
    }

} // namespace

std::u16string NamePartOfTitle(std::u16string_view title)
{
    std::u16string_view name = FileNameOf(title);
    // The folders are gone by now, so a dot in a folder name cannot cut the title. Only the last
    // extension goes: "a.b.wbd" leaves "a.b", while ".wbd" leaves nothing and becomes "Untitled".
    if (const size_t dot = name.rfind(u'.'); dot != std::u16string_view::npos)
        name = name.substr(0, dot);
    if (name.empty())
        name = u"Untitled";
    // 255 less 10 for the prefix, 2 for slot and mark and 4 for the extension leaves 239 bytes.
    // The note's extension is just as long, so a note with the same name part fits too. Of
    // three-byte characters 79 go in (237 bytes); the 80th would make 240.
    const size_t room = kMaxComponentBytes - kPrefix.size() - 2 - kExtension.size();
    size_t bytes = 0;
    size_t length = 0;
    while (length < name.size()) {
        const bool pair = name[length] >= 0xD800 && name[length] <= 0xDBFF && length + 1 < name.size()
            && name[length + 1] >= 0xDC00 && name[length + 1] <= 0xDFFF;
        const size_t units = pair ? 2 : 1;
        const size_t size = pair ? 4 : Utf8Bytes(name[length]);
        if (bytes + size > room)
            break;
        bytes += size;
        length += units;
    }
    return std::u16string(name.substr(0, length));
}

std::u16string FileName(int slot, char16_t generation, std::u16string_view namePart)
{
    return SlotFileName(slot, generation, namePart, kExtension);
}

std::filesystem::path FilePath(
    const std::filesystem::path& folder, int slot, char16_t generation, std::u16string_view namePart)
{
    return folder / std::filesystem::path(FileName(slot, generation, namePart));
}

std::optional<SFileParts> Parse(std::u16string_view path)
{
    std::u16string_view name = FileNameOf(path);
    // The length is tested first because the position counted from the end would wrap below zero
    // on a short name. The comparisons are case-sensitive.
    if (name.size() <= kPrefix.size() + kExtension.size() || name.substr(0, kPrefix.size()) != kPrefix
        || name.substr(name.size() - kExtension.size()) != kExtension)
        return std::nullopt;
    name.remove_suffix(kExtension.size());
    // The prefix, the slot, the generation and at least one character of name.
    if (name.size() <= kPrefix.size() + 2)
        return std::nullopt;
    const char16_t slot = name[kPrefix.size()];
    const char16_t generation = name[kPrefix.size() + 1];
    // The mark of a copy still being written is refused here as well. "~~AutoSave30Plan.QSA"
    // passes as slot 3, generation 0, name "Plan".
    if (slot < u'0' || slot > u'9' || (generation != kCurrent && generation != kPrevious))
        return std::nullopt;
    SFileParts parts;
    parts.slot = slot - u'0';
    parts.generation = generation - u'0';
    parts.name = std::u16string(name.substr(kPrefix.size() + 2));
    return parts;
}

std::u16string NoteFileName(int slot, std::u16string_view namePart)
{
    return SlotFileName(slot, kNote, namePart, kNoteExtension);
}

std::filesystem::path NotePath(const std::filesystem::path& folder, int slot, std::u16string_view namePart)
{
    return folder / std::filesystem::path(NoteFileName(slot, namePart));
}

std::optional<SFileParts> ParseNote(std::u16string_view path)
{
    std::u16string_view name = FileNameOf(path);
    // More than 16 characters leaves at least one for the name part, so the two reads by index
    // below stay inside.
    if (name.size() <= kPrefix.size() + 2 + kNoteExtension.size() || name.substr(0, kPrefix.size()) != kPrefix
        || name.substr(name.size() - kNoteExtension.size()) != kNoteExtension)
        return std::nullopt;
    name.remove_suffix(kNoteExtension.size());
    const char16_t slot = name[kPrefix.size()];
    if (slot < u'0' || slot > u'9' || name[kPrefix.size() + 1] != kNote)
        return std::nullopt;
    SFileParts parts;
    parts.slot = slot - u'0';
    parts.name = std::u16string(name.substr(kPrefix.size() + 2));
    return parts;
}

std::u16string PathOfNote(std::string_view bytes)
{
    // A path of the file system: at most 4096 bytes, as the system takes them.
    constexpr size_t kMaxNoteBytes = 4096;
    if (bytes.empty() || bytes.size() > kMaxNoteBytes || bytes.front() != '/')
        return {};
    // The length 3 is spelled out because the set begins with a zero byte, where a plain C string
    // would end. A note that ends in a line break is refused too.
    if (bytes.find_first_of(std::string_view("\0\n\r", 3)) != std::string_view::npos)
        return {};
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // Bytes that are no UTF-8 come back as replacement characters: not a path this program wrote.
    if (text.contains(QChar::ReplacementCharacter)
        || text.toUtf8() != QByteArray(bytes.data(), qsizetype(bytes.size())))
        return {};
    static constexpr std::array<const char*, 4> kDocuments { ".qsa", ".wbd", ".qsax", ".iwb" };
    const qsizetype dot = text.lastIndexOf(u'.');
    // A dot before the last slash belongs to a folder: "/a.b/plan" has no extension.
    if (dot < 0 || dot < text.lastIndexOf(u'/'))
        return {};
    const QString extension = text.mid(dot);
    for (const char* known : kDocuments)
        if (extension.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return text.toStdU16String();
    return {};
}

} // namespace recovery_names
