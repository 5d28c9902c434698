#pragma once
// How a meeting is kept in the server's archive, as the archive dialogs edit
// it, and the texts and checks of its storage and access periods. Times are
// local; a time in or before 1980 means "no date" (until deleted, no bound).

#include "common/meetingrecords/NetPackedDate.h"

#include <ctime>
#include <optional>
#include <string>

namespace kavro::meetings {

struct SMeetingRecord {
    std::u16string name;
    bool publish = false;
    bool passwordRequired = false;
    bool codeRequired = false;
    // Kept in memory only, never stored.
    std::u16string password;
    std::u16string code;
    std::time_t expiry = 0; // stored until and including this day
    std::time_t availableFrom = 0;
    std::time_t availableTo = 0;
    bool revoke = false; // the person withdrew the request to archive
    bool requestActive = false; // an archive request of the running meeting stands
};

// The first server version that keeps an archive.
constexpr int32_t kFirstArchiveServerVersion = 30000;

// The access period and the expiry as requests carry them; a time that is no date goes as none.
SNetDateRange ArchivePeriodOf(const SMeetingRecord& record);
SNetPackedDate ArchiveExpiryOf(const SMeetingRecord& record);

// Midnight of a time's day, the year capped at 2035; 1 January 2030 when the
// time cannot be converted.
std::time_t DateOf(std::time_t t);
// "%x" of a time's local date.
std::u16string DateText(std::time_t t);
// An archived meeting's size as the lists show it: "0.1K" at least, tenths below 100 KiB, whole
// KiB below 1 MiB, else tenths of MiB.
std::u16string FormatArchiveSize(uint32_t bytes);
std::u16string ExpiryText(std::time_t expiry);
std::u16string AvailabilityText(std::time_t from, std::time_t to);
// The error text of a storage and access period the server would refuse, or nothing.
std::optional<std::u16string> ValidateArchiveDates(
    std::time_t expiry, std::time_t from, std::time_t to, int maximumDays, std::time_t now);

} // namespace kavro::meetings
