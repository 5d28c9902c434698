#pragma once
// The packed local dates of the meeting and archive messages.

#include "common/meetingrecords/NetReader.h"
#include "common/meetingrecords/NetWriter.h"

#include <cstdint>
#include <ctime>

namespace kavro::meetings {

// A time that cannot be packed (local year 1980 or earlier, or no local
// conversion) is written as year 0xFFFF and 255 in the other fields.
struct SNetPackedDate {
    static constexpr size_t kSize = 6;
    uint16_t year = 0xFFFF;
    uint8_t month = 255;
    uint8_t day = 255;
    uint8_t hour = 255;
    uint8_t minute = 255;

    static SNetPackedDate FromTime(std::time_t t);
    template <class Io> void Fields(Io& io)
    {
        io.u16(year);
        io.u8(month);
        io.u8(day);
        io.u8(hour);
        io.u8(minute);
    }
};

struct SNetDateRange {
    static constexpr size_t kSize = 12;
    uint16_t year1 = 0xFFFF;
    uint8_t month1 = 255;
    uint8_t day1 = 255;
    uint16_t year2 = 0xFFFF;
    uint8_t month2 = 255;
    uint8_t day2 = 255;
    uint8_t hour1 = 255;
    uint8_t minute1 = 255;
    uint8_t hour2 = 255;
    uint8_t minute2 = 255;

    void SetFrom(std::time_t t);
    void SetTo(std::time_t t);
    SNetPackedDate From() const { return { year1, month1, day1, hour1, minute1 }; }
    SNetPackedDate To() const { return { year2, month2, day2, hour2, minute2 }; }
    template <class Io> void Fields(Io& io)
    {
        io.u16(year1);
        io.u8(month1);
        io.u8(day1);
        io.u16(year2);
        io.u8(month2);
        io.u8(day2);
        io.u8(hour1);
        io.u8(minute1);
        io.u8(hour2);
        io.u8(minute2);
    }
};

// True for a time whose local year is after 1980.
bool IsPackableTime(std::time_t t);

// The local time of a packed date with 0 seconds, or 0 when the date is not
// valid (years 2000..2030, real calendar days). An hour or minute of 255
// means 00:00 for a "from" date and 23:59 otherwise.
std::time_t PackedDateToTime(const SNetPackedDate& date, bool from);

} // namespace kavro::meetings
