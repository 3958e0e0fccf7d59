// Calendar time and the millisecond tick count.
#pragma once
#include "brioobj/Types.h"

namespace BObj {

// The fields of a moment; months and days count from 1, the day of the week
// from 0 (Sunday).
struct CSystemTime {
    int Year = 0;
    int Month = 0;
    int DayOfWeek = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Milliseconds = 0;
};

// A moment to the second. Its fields are read in the local time zone.
class BOBJ_EXPORT CTime {
public:
    CTime() = default;
    // Seconds since 1970-01-01 00:00:00 UTC.
    explicit CTime(INT64 secondsSinceEpoch) : seconds(secondsSinceEpoch) {}

    static CTime GetCurrentTime();
    // Milliseconds of a monotonic clock that never goes back (its origin is
    // unspecified); for measuring intervals only.
    static UINT64 GetTickCount();

    INT64 GetTime() const { return seconds; }
    int GetYear() const { return Fields().Year; }
    int GetMonth() const { return Fields().Month; }
    int GetDay() const { return Fields().Day; }
    int GetHour() const { return Fields().Hour; }
    int GetMinute() const { return Fields().Minute; }
    int GetSecond() const { return Fields().Second; }
    // All fields at once (Milliseconds is 0).
    void GetAsSystemTime(CSystemTime& time) const { time = Fields(); }

    friend bool operator==(const CTime& a, const CTime& b) { return a.seconds == b.seconds; }

private:
    INT64 seconds = 0;

    CSystemTime Fields() const;
};

} // namespace BObj
