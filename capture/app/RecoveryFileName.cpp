#include "capture/app/RecoveryFileName.h"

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

} // namespace

std::u16string NamePartOfTitle(std::u16string_view title)
{
    std::u16string_view name = FileNameOf(title);
    if (const size_t dot = name.rfind(u'.'); dot != std::u16string_view::npos)
        name = name.substr(0, dot);
    if (name.empty())
        name = u"Untitled";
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
    std::u16string name(kPrefix);
    name += static_cast<char16_t>(u'0' + (slot % 10 + 10) % 10);
    name += generation;
    name += namePart;
    name += kExtension;
    return name;
}

std::filesystem::path FilePath(
    const std::filesystem::path& folder, int slot, char16_t generation, std::u16string_view namePart)
{
    return folder / std::filesystem::path(FileName(slot, generation, namePart));
}

std::optional<SFileParts> Parse(std::u16string_view path)
{
    std::u16string_view name = FileNameOf(path);
    if (name.size() <= kPrefix.size() + kExtension.size() || name.substr(0, kPrefix.size()) != kPrefix
        || name.substr(name.size() - kExtension.size()) != kExtension)
        return std::nullopt;
    name.remove_suffix(kExtension.size());
    // The prefix, the slot, the generation and at least one character of name.
    if (name.size() <= kPrefix.size() + 2)
        return std::nullopt;
    const char16_t slot = name[kPrefix.size()];
    const char16_t generation = name[kPrefix.size() + 1];
    if (slot < u'0' || slot > u'9' || (generation != kCurrent && generation != kPrevious))
        return std::nullopt;
    SFileParts parts;
    parts.slot = slot - u'0';
    parts.generation = generation - u'0';
    parts.name = std::u16string(name.substr(kPrefix.size() + 2));
    return parts;
}

} // namespace recovery_names
