/*
 * Converts between time_t and packed local dates. The two range setters go through FromTime and
 * copy its five fields, so an unpackable time fills that end of the range with the marker values.
 * PackedDateToTime goes the other way and gives 0 for those markers, because year 65535 fails its
 * range check.
 */
#include "common/meetingrecords/NetPackedDate.h"

namespace kavro::meetings {

namespace {

    bool LocalParts(std::time_t t, std::tm& parts) { return localtime_r(&t, &parts) != nullptr; }

    int DaysInMonth(int year, int month)
    {
        switch (month) {
        case 2:
            // Dividing by 4 is enough because the caller has already limited the year to
            // 2000..2030, and 2000 is itself a leap year.
            return year % 4 == 0 ? 29 : 28;
        case 4:
        case 6:
        case 9:
        case 11:
            return 30;
        default:
            return 31;
        }
    }

} // namespace

bool IsPackableTime(std::time_t t)
{
    std::tm parts {};
    return LocalParts(t, parts) && parts.tm_year + 1900 > 1980;
}

SNetPackedDate SNetPackedDate::FromTime(std::time_t t)
{
    std::tm parts {};
    if (!LocalParts(t, parts) || parts.tm_year + 1900 <= 1980)
        return {};
    return { static_cast<uint16_t>(parts.tm_year + 1900), static_cast<uint8_t>(parts.tm_mon + 1),
        static_cast<uint8_t>(parts.tm_mday), static_cast<uint8_t>(parts.tm_hour), static_cast<uint8_t>(parts.tm_min) };
}

void SNetDateRange::SetFrom(std::time_t t)
{
    SNetPackedDate d = SNetPackedDate::FromTime(t);
    year1 = d.year;
    month1 = d.month;
    day1 = d.day;
    hour1 = d.hour;
    minute1 = d.minute;
}

void SNetDateRange::SetTo(std::time_t t)
{
    SNetPackedDate d = SNetPackedDate::FromTime(t);
    year2 = d.year;
    month2 = d.month;
    day2 = d.day;
    hour2 = d.hour;
    minute2 = d.minute;
}

std::time_t PackedDateToTime(const SNetPackedDate& date, bool from)
{
    int hour = date.hour;
    int minute = date.minute;
    // A single 255 replaces both parts: hour 10 with minute 255 becomes 00:00 for a start and
    // 23:59 for an end.
    if (hour == 255 || minute == 255) {
        hour = from ? 0 : 23;
        minute = from ? 0 : 59;
    }
    if (date.year < 2000 || date.year > 2030 || date.month < 1 || date.month > 12 || date.day < 1
        || date.day > DaysInMonth(date.year, date.month) || hour > 23 || minute > 59)
        return 0;
    std::tm parts {};
    parts.tm_year = date.year - 1900;
    parts.tm_mon = date.month - 1;
    parts.tm_mday = date.day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    // A negative flag makes mktime work out whether daylight saving time applies on that date; 0
    // would claim standard time.
    parts.tm_isdst = -1;
    std::time_t t = std::mktime(&parts);
    return t == static_cast<std::time_t>(-1) ? 0 : t;
}

} // namespace kavro::meetings
