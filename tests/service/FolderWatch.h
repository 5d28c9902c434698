#pragma once
// Lets a road test wait for what another program leaves in folders (a file written, renamed into
// place or closed after writing) without sleeping: the condition is checked again whenever one
// of the watched folders changes, until a deadline.

#include <filesystem>
#include <functional>
#include <vector>

namespace kavro::servicetest {

class CFolderWatch {
public:
    // Folders that do not exist yet are made, so that the watch sees the first file.
    explicit CFolderWatch(const std::vector<std::filesystem::path>& folders);
    ~CFolderWatch();
    CFolderWatch(const CFolderWatch&) = delete;
    CFolderWatch& operator=(const CFolderWatch&) = delete;

    // True once condition() holds; false when the deadline passes first.
    bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 30000);

private:
    int m_fd = -1;
};

} // namespace kavro::servicetest
