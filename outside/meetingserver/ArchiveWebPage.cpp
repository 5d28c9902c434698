/*
 * Builds the archive's HTML page from the store in one pass: it picks the published, unexpired
 * meetings, sorts them latest first and writes a table row for each up to a limit. It keeps
 * pointers into the store's map while it works, so it has to run on the thread that changes the
 * store. Text from meetings passes through Escaped before it enters the markup.
 */
#include "outside/meetingserver/ArchiveWebPage.h"

#include "outside/meetingserver/ArchiveStore.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace kavro::meetingserver {

namespace {
    // Rows the page lists at most, as a search does.
    constexpr size_t kMaxRows = 200;

    // Names and owners are free text; without this a name holding "<" or "&" would be read as
    // markup.
    std::string Escaped(const std::u16string& text)
    {
        return QString::fromStdU16String(text).toHtmlEscaped().toStdString();
    }

    // Uses the server's time zone. The formatted text must fit 32 bytes with its terminator, as
    // strftime leaves the buffer undefined otherwise.
    std::string Local(std::time_t t, const char* format)
    {
        std::tm parts {};
        localtime_r(&t, &parts);
        char text[32];
        std::strftime(text, sizeof text, format, &parts);
        return text;
    }

    // 1536 bytes give "1.5 KB"; from 1048576 on the unit changes, starting at "1.0 MB".
    std::string Size(uint32_t bytes)
    {
        char text[32];
        if (bytes < 1024 * 1024)
            std::snprintf(text, sizeof text, "%.1f KB", bytes / 1024.0);
        else
            std::snprintf(text, sizeof text, "%.1f MB", bytes / (1024.0 * 1024.0));
        return text;
    }
} // namespace

bool IsArchivePagePath(std::string_view path) { return path == "/Kavro" || path == "/Kavro/"; }

std::string ArchiveWebPage(const CArchiveStore& store, std::time_t now)
{
    std::vector<const SArchivedMeeting*> shown;
    for (const auto& [id, meeting] : store.All())
        if (meeting.publish && !CArchiveStore::Expired(meeting, now))
            shown.push_back(&meeting);
    // Stable, so meetings archived in the same second keep the map's order by id.
    std::stable_sort(shown.begin(), shown.end(),
        [](const SArchivedMeeting* a, const SArchivedMeeting* b) { return a->archived > b->archived; });
    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Meeting archive</title></head>\n"
                       "<body>\n<h1>Meeting archive</h1>\n"
                       "<p>Meetings archived on this server are retrieved with the capture program: File &gt; "
                       "Retrieve Meeting, with this server and the meeting's password. Meetings whose owners chose "
                       "not to list them are found there by their exact name.</p>\n";
    if (shown.empty()) {
        page += "<p>No meeting is listed.</p>\n";
    } else {
        page += "<table>\n<tr><th>Meeting</th><th>Owner</th><th>Archived</th><th>Kept until</th><th>Size</th>"
                "<th>Password</th></tr>\n";
        for (size_t i = 0; i < shown.size() && i < kMaxRows; ++i) {
            const SArchivedMeeting& m = *shown[i];
            // An expiry of 0 prints "deleted", which reads with its column heading as kept until
            // deleted. Of the password only its presence is shown, never the hash.
            page += "<tr><td>" + Escaped(m.name) + "</td><td>" + Escaped(m.owner) + "</td><td>"
                + Local(m.archived, "%Y-%m-%d %H:%M") + "</td><td>"
                + (m.expiry ? Local(m.expiry, "%Y-%m-%d") : std::string("deleted")) + "</td><td>" + Size(m.size)
                + "</td><td>" + (m.passwordHash.empty() ? "none" : "required") + "</td></tr>\n";
        }
        page += "</table>\n";
        // With 250 meetings the table has 200 rows and this line gives both numbers.
        if (shown.size() > kMaxRows)
            page += "<p>" + std::to_string(shown.size()) + " meetings are listed; the latest "
                + std::to_string(kMaxRows) + " are shown.</p>\n";
    }
    page += "</body></html>\n";
    return page;
}

} // namespace kavro::meetingserver
