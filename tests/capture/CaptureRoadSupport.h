#pragma once
// What the road tests with the real capture program share: the built programs, a bounded wait
// for a condition, and the strokes of a document the program saved.

#include "../service/FolderWatch.h"
#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"
#include "capture/model/WBStroke.h"
#include "capture/resources/Resource.h"
#include "common/InterAppComm.h"
#include "platform/ui/MessagePump.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace kavro::captureroad {

inline std::filesystem::path Program(const char* name) { return std::filesystem::path(KAVRO_BIN_DIR) / name; }

// Looks again every 25 ms until the condition holds or the time is up; true when it held.
template <typename Condition> bool WaitFor(Condition condition, int timeoutMs = 15000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return condition();
}

inline CString PathText(const std::filesystem::path& path) { return CString(path.u16string().c_str()); }

// The strokes of the first page of a saved document; empty while the file cannot be read.
inline std::vector<CPointArray> SavedStrokes(const std::filesystem::path& file)
{
    CWBDoc doc;
    std::vector<CPointArray> strokes;
    if (!doc.OnOpenDocument(PathText(file)) || doc.GetPageCount() < 1)
        return strokes;
    const CPage* page = doc.GetPageByNumber(1);
    for (int i = 0; page && i < page->GetObjectCount(); ++i)
        if (const auto* stroke = dynamic_cast<const CWBStroke*>(page->GetObjects().GetAt(i)))
            strokes.push_back(stroke->GetSourcePoints());
    return strokes;
}

// The file's inode: each save renames a new file into place.
inline ino_t FileIdentity(const std::filesystem::path& file)
{
    struct stat status { };
    return ::stat(file.c_str(), &status) == 0 ? status.st_ino : 0;
}

// Has Tavrin save its document until the file holds a stroke of at least count points; Tavrin
// takes commands (CaptureIsReady). The samples travel on their own, so a save can come before the
// last of them: once the save asked for has renamed its file into the watched folder, the file is
// read and, while the stroke is not whole, the next save asked for. One save at a time: asking at
// every change of the folder would queue saves faster than a loaded machine writes them, and
// Tavrin would still be saving long after the test.
inline std::vector<CPointArray> SaveUntilStroke(
    servicetest::CFolderWatch& watch, const std::filesystem::path& file, int count, int timeoutMs = 20000)
{
    std::vector<CPointArray> strokes;
    bool posted = true, asked = false;
    ino_t saved = FileIdentity(file);
    const bool whole = watch.WaitUntil(
        [&] {
            if (asked && FileIdentity(file) == saved)
                return false;
            asked = false;
            saved = FileIdentity(file);
            strokes = SavedStrokes(file);
            if (!strokes.empty() && strokes.front().GetSize() >= count)
                return true;
            posted = ::PostMessage(FindAppWindow(kAppTavrin), WM_COMMAND, tavrin_res::ID_FILE_SAVE, 0) != FALSE;
            asked = true;
            return !posted;
        },
        timeoutMs);
    EXPECT_TRUE(posted) << "Tavrin's window took no save";
    EXPECT_TRUE(whole) << "strokes saved: " << strokes.size();
    return strokes;
}

} // namespace kavro::captureroad
