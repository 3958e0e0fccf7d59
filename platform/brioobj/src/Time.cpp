/*
 * Reads the system clocks and splits a stored count of seconds into local calendar fields.
 */
#include "brioobj/Time.h"
#include "brioobj/Errors.h"
#include <cerrno>
#include <ctime>

namespace BObj {

CTime CTime::GetCurrentTime()
{
    timespec now;
    if(::clock_gettime(CLOCK_REALTIME, &now) != 0) {
        GenerateCheckLastError(errno);
    }
    return CTime(static_cast<INT64>(now.tv_sec));
}

// The monotonic clock is not set back with the wall clock, so differences between two calls
// measure elapsed time; 3 s and 250000000 ns give 3250.
UINT64 CTime::GetTickCount()
{
    timespec now;
    if(::clock_gettime(CLOCK_MONOTONIC, &now) != 0) {
        GenerateCheckLastError(errno);
    }
    return static_cast<UINT64>(now.tv_sec) * 1000u + static_cast<UINT64>(now.tv_nsec) / 1000000u;
}

CSystemTime CTime::Fields() const
{
    const std::time_t value = static_cast<std::time_t>(seconds);
    std::tm local{};
    if(::localtime_r(&value, &local) == nullptr) {
        GenerateCheckLastError(EOVERFLOW);
    }
    CSystemTime fields;
    // The C library counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    fields.Year = local.tm_year + 1900;
    fields.Month = local.tm_mon + 1;
    fields.DayOfWeek = local.tm_wday;
    fields.Day = local.tm_mday;
    fields.Hour = local.tm_hour;
    fields.Minute = local.tm_min;
    fields.Second = local.tm_sec;
    return fields;
}

} // namespace BObj
