/*
 * Turns the dates and size of an archived meeting into display text, checks a chosen storage and
 * access period, and packs the dates for requests. The texts and checks share IsSet to tell a real
 * date from none, while the packing functions ask IsPackableTime. Wording comes from
 * LoadArchiveString and is filled by FillArchiveText. The functions keep no state.
 */
#include "capture/meetings/ArchiveRecord.h"

#include "capture/meetings/ArchiveStrings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace kavro::meetings {

namespace {

    constexpr std::time_t kDay = 86400;

    // The first time that counts as a date is local midnight of 1 January 1981. One that cannot be
    // converted counts as no date.
    bool IsSet(std::time_t t)
    {
        std::tm parts {};
        return t > 0 && localtime_r(&t, &parts) && parts.tm_year + 1900 > 1980;
    }

    std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

    std::u16string Format(std::time_t t, const char* format)
    {
        // strftime returns 0 when the result does not fit and leaves the buffer unspecified, so
        // that case gives an empty text.
        std::tm parts {};
        char buffer[64] = {};
        if (!localtime_r(&t, &parts) || std::strftime(buffer, sizeof buffer, format, &parts) == 0)
            return {};
        return Widen(buffer);
    }

    std::u16string Number(long n) { return Widen(std::to_string(n)); }

} // namespace

// The day is kept when the year is capped, and mktime normalises it: 29 February 2040 becomes 1
// March 2035. The -1 lets mktime work out daylight saving for midnight itself, which may differ
// from that of the given time.
std::time_t DateOf(std::time_t t)
{
    std::tm parts {};
    if (!localtime_r(&t, &parts)) {
        std::tm fallback {};
        fallback.tm_year = 130;
        fallback.tm_mday = 1;
        fallback.tm_isdst = -1;
        return std::mktime(&fallback);
    }
    parts.tm_year = std::min(parts.tm_year, 135);
    parts.tm_hour = parts.tm_min = parts.tm_sec = 0;
    parts.tm_isdst = -1;
    return std::mktime(&parts);
}

std::u16string DateText(std::time_t t) { return Format(t, "%x"); }

// 1536 bytes give "1.5K", 153600 give "150K" and 1572864 give "1.5M". The unit is chosen before
// rounding, so 102370 bytes, just under 100 KiB, read "100.0K".
std::u16string FormatArchiveSize(uint32_t bytes)
{
    const double k = bytes / 1024.0;
    char text[32];
    if (k < 0.15)
        return u"0.1K";
    if (k < 100)
        std::snprintf(text, sizeof text, "%.1fK", k);
    else if (k < 1024)
        std::snprintf(text, sizeof text, "%.0fK", k);
    else
        std::snprintf(text, sizeof text, "%.1fM", k / 1024);
    return std::u16string(text, text + std::strlen(text));
}

std::u16string ExpiryText(std::time_t expiry)
{
    if (!IsSet(expiry))
        return LoadArchiveString(IDS_ARCHIVE_KEPT_FOREVER);
    // Six hours on, so a day boundary moved by a clock change still shows the stored day.
    return FillArchiveText(LoadArchiveString(IDS_ARCHIVE_KEPT_UNTIL), { DateText(expiry + 6 * 3600) });
}

std::u16string AvailabilityText(std::time_t from, std::time_t to)
{
    const bool hasFrom = IsSet(from);
    const bool hasTo = IsSet(to);
    const std::u16string d1 = hasFrom ? DateText(from) : u"";
    const std::u16string t1 = hasFrom ? Format(from, "%H:%M") : u"";
    const std::u16string d2 = hasTo ? DateText(to) : u"";
    const std::u16string t2 = hasTo ? Format(to, "%H:%M") : u"";
    if (hasFrom && hasTo)
        return FillArchiveText(LoadArchiveString(IDS_ARCHIVE_FROM_UNTIL), { d1, t1, d2, t2 });
    if (hasFrom)
        return FillArchiveText(LoadArchiveString(IDS_ARCHIVE_FROM_UNTIL_DELETED), { d1, t1 });
    // This text uses markers %3 and %4, so the two empty start values must stay in the list to
    // keep the numbering.
    if (hasTo)
        return FillArchiveText(LoadArchiveString(IDS_ARCHIVE_UNTIL), { d1, t1, d2, t2 });
    return LoadArchiveString(IDS_ARCHIVE_ANY_TIME);
}

std::optional<std::u16string> ValidateArchiveDates(
    std::time_t expiry, std::time_t from, std::time_t to, int maximumDays, std::time_t now)
{
    std::time_t last;
    if (IsSet(expiry)) {
        last = DateOf(expiry);
    } else {
        // No expiry is measured as 31 December 2035, the year DateOf caps at, so it passes only if
        // maximumDays reaches that far.
        std::tm end {};
        end.tm_year = 135;
        end.tm_mon = 11;
        end.tm_mday = 31;
        end.tm_isdst = -1;
        last = std::mktime(&end);
    }
    // Whole days, rounded so a clock change inside the span does not cut one off.
    const long days = std::lround(static_cast<double>(last - DateOf(now)) / kDay);
    if (days < 0)
        return LoadArchiveString(IDS_ARCHIVE_AT_LEAST_A_DAY);
    if (days > maximumDays)
        return FillArchiveText(LoadArchiveString(IDS_ARCHIVE_TOO_LONG),
            { Number(maximumDays), DateText(DateOf(now + static_cast<std::time_t>(maximumDays) * kDay)) });
    if (IsSet(from) && IsSet(to) && from > to)
        return LoadArchiveString(IDS_ARCHIVE_START_AFTER_END);
    // The last day counts in full: with 10 May as the last day, access may end at midnight on 11
    // May but not a minute later.
    if (IsSet(to) && to > last + kDay)
        return FillArchiveText(LoadArchiveString(IDS_ARCHIVE_PERIOD_OUTSIDE), { DateText(last) });
    return std::nullopt;
}

// A bound that cannot be packed is left unset in the range.
SNetDateRange ArchivePeriodOf(const SMeetingRecord& record)
{
    SNetDateRange range;
    if (IsPackableTime(record.availableFrom))
        range.SetFrom(record.availableFrom);
    if (IsPackableTime(record.availableTo))
        range.SetTo(record.availableTo);
    return range;
}

SNetPackedDate ArchiveExpiryOf(const SMeetingRecord& record)
{
    return IsPackableTime(record.expiry) ? SNetPackedDate::FromTime(record.expiry) : SNetPackedDate {};
}

} // namespace kavro::meetings
