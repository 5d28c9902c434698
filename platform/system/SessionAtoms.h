#pragma once
// The session's atom table, in place of the kernel's global atoms and of the
// registered window messages: a name added by any process of the user's
// session gets the same 16-bit number in every process (0xC000..0xFFFF), so
// RegisterWindowMessage("KavroInterAppCommMsg") agrees between programs, and a
// global atom such as "Kavro_OEM_AppId_3" is visible to every later program.
// Names compare without regard to ASCII case, as atom names do.
//
// The table lives in "atoms.table" in ObjectDirectory() (KAVRO_OBJECT_DIR):
// every call reads it afresh under a lock; an addition writes a temporary file,
// syncs it and renames it over the table. Atoms are never deleted: like the
// suite's global atoms they outlive the programs, for the life of the session
// folder. A damaged table reads as empty and is replaced on the next addition.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavro {

class CSessionAtoms {
public:
    static constexpr std::uint16_t kFirstAtom = 0xC000;
    static constexpr std::uint16_t kLastAtom = 0xFFFF;
    static constexpr size_t kMaxNameLength = 255;

    // The atom of name, added when missing. 0 for an empty or too long name,
    // when the range is used up or the table cannot be written.
    static std::uint16_t Add(std::u16string_view name);
    // The atom of name, or 0 when no process has added it.
    static std::uint16_t Find(std::u16string_view name);
    // The name of an atom as first added, or nullopt.
    static std::optional<std::u16string> NameOf(std::uint16_t atom);

    static std::filesystem::path TableFile();

    // The table file: "KVATOMS1", u32 entry count, then per entry u16 atom,
    // u16 name length in UTF-16 units and the name in UTF-16LE. nullopt for
    // anything truncated, with trailing bytes, an atom outside the range, a
    // repeated atom or name, or an empty or too long name.
    struct SEntry {
        std::uint16_t atom = 0;
        std::u16string name;
        bool operator==(const SEntry&) const = default;
    };
    static std::optional<std::vector<SEntry>> Parse(const std::uint8_t* bytes, size_t size);
    static std::vector<std::uint8_t> Serialize(const std::vector<SEntry>& entries);
};

} // namespace kavro
