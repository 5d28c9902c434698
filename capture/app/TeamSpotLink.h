#pragma once
// CTeamSpotLink: the link to TeamSpot, the collaboration product that shows the board on a common
// screen. When TeamSpot's installation enables it in the machine settings, the program saves
// snapshots of the document into dated folders under the root TeamSpot names (when a page is
// added, after each recovery save and when TeamSpot announces its end), adds a suffix to its
// window title and obeys TeamSpot's end command. The configuration is read once; an active link
// works only while TeamSpot runs, which it shows by holding a lock on its run-lock file.

#include "platform/base/String.h"
#include "platform/base/WinTypes.h"
#include "platform/system/JobSystem.h"
#include "platform/ui/WinDefs.h"

#include <ctime>
#include <filesystem>
#include <vector>

class CWBDoc;
namespace kavro {
class CRegistryStore;
}

class CTeamSpotLink {
public:
    enum EEvent : int { kEventNewPage = 0, kEventSavePage = 1, kEventSessionEnd = 2, kEventAutoSave = 3 };
    // The command TeamSpot posts to the main window when it ends.
    static constexpr WPARAM kEndCommand = 0xA5C00001;

    // Reads the configuration from the machine settings.
    CTeamSpotLink();
    explicit CTeamSpotLink(const kavro::CRegistryStore& machine);
    // Waits for snapshot files still being written.
    ~CTeamSpotLink();
    CTeamSpotLink(const CTeamSpotLink&) = delete;
    CTeamSpotLink& operator=(const CTeamSpotLink&) = delete;

    bool IsActive() const { return m_active; }
    // The registered message "Kavro_IPC_CmdMsg"; 0 when inactive.
    UINT GetCommandMessage() const { return m_commandMessage; }
    const CString& GetTitleSuffix() const { return m_titleSuffix; }
    // Active, and another process holds the run-lock file.
    bool IsTeamSpotRunning() const;
    // The snapshot folder of an event at a local time: root, event name, then the date and time.
    static std::filesystem::path SnapshotFolder(const std::filesystem::path& root, int event, const std::tm& local);

    // Saves the whole document and the picture of its last page into a new dated folder of the
    // event; nothing when inactive, TeamSpot is not running, there is no document or the event
    // is unknown. The document file is written on a worker from a copy of the pages.
    void SaveSnapshot(CWBDoc* document, int event);
    // Appends the title suffix when active.
    void AppendTitleSuffix(CString& title) const;
    // Whether the message is TeamSpot's end command to that main window.
    bool IsEndCommand(const MSG& msg, HWND mainWindow) const;
    // Waits until every snapshot file is written.
    void WaitForWrites();

private:
    bool m_active = false;
    std::filesystem::path m_runLockFile;
    std::filesystem::path m_saveRoot;
    UINT m_commandMessage = 0;
    CString m_titleSuffix;
    std::vector<kavro::CJobSystem::CHandle> m_writes;
};
