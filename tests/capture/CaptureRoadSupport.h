#pragma once
// What the road tests with the real capture program share: the built programs, a bounded wait
// for a condition, and the strokes of a document the program saved.

#include "capture/document/WBDoc.h"
#include "capture/model/Page.h"
#include "capture/model/WBStroke.h"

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

} // namespace kavro::captureroad
