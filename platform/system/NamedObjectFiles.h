#pragma once
// Helpers shared by the named mutex and event: where an object's files live
// and the presence lock that makes an object exist while a handle is open.

#include <filesystem>
#include <functional>
#include <string_view>

namespace kavro::detail {

// The object's file path with the given suffix; empty when the object folder
// cannot be made private.
std::filesystem::path ObjectFile(std::string_view name, std::string_view suffix);

// Opens (creating when asked) the presence file and takes a shared lock on it.
// created is set when no other handle held it, that is when the object is new;
// setup then runs on the file before anyone else can open the object. Opening
// and creating are serialised by a guard lock ("<file>.guard"), so two
// creators never both see a new object. -1 on failure, when setup fails, or
// when create is false and no handle holds the object.
int AcquirePresence(
    const std::filesystem::path& file, bool create, bool* created, const std::function<bool(int fd)>& setup = {});

// Waits for an exclusive flock, at most timeoutMs (negative: without limit).
bool LockExclusive(int fd, int timeoutMs);

} // namespace kavro::detail
