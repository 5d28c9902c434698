#pragma once
// The archive's web page, at the address a capture program shows once a meeting is archived
// ("http://<server>/Kavro", with the port when it is not 80): the server's meeting port answers a
// browser's GET of it with the published meetings, latest first, and how to retrieve one. Nothing
// on it gives a meeting away: a retrieve still takes the capture program and the password.

#include <ctime>
#include <string>
#include <string_view>

namespace kavro::meetingserver {

class CArchiveStore;

// Whether a request path names the page.
bool IsArchivePagePath(std::string_view path);
// The page (UTF-8 HTML) as the store holds the archive at `now`.
std::string ArchiveWebPage(const CArchiveStore& store, std::time_t now);

} // namespace kavro::meetingserver
