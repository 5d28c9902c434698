#pragma once
// Which top-level windows of a window class exist in the user's session, so a
// program can find a window of another program by its class (as a second copy
// finds the running one). The window layer records each top-level window of a
// named class when it is created and drops it when it is destroyed.
//
// Each class is a folder in ObjectDirectory()/"window-classes", named after the
// class (ASCII case folded, escaped as object files are); each window of the
// class is an empty file in it named after its handle in decimal. Creating or
// removing a file is atomic, so no table lock is needed, and nothing is read
// but file names. A process that died leaves files behind: a handle counts
// only while the process that owns it (CSessionHandles) still runs, and
// lookups remove the files of processes that are gone.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace kavro {

class CSessionWindowClasses {
public:
    // Records a window of the class; false when the folder cannot be used or
    // the name or handle is empty.
    static bool Add(std::u16string_view className, std::uint32_t hwnd);
    static void Remove(std::u16string_view className, std::uint32_t hwnd);
    // The windows of the class whose owning process still runs, lowest handle
    // first; files of other handles are removed on the way.
    static std::vector<std::uint32_t> Find(std::u16string_view className);
    // The handles recorded for the class, whether or not their process runs.
    static std::vector<std::uint32_t> Recorded(std::u16string_view className);

    static std::filesystem::path ClassFolder(std::u16string_view className);
    // The handle a file name in a class folder stands for; 0 for any other name.
    static std::uint32_t HandleFromFileName(std::string_view name);
};

} // namespace kavro
