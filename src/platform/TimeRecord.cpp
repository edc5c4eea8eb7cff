// Local broken-down time and its conversions. The calendar arithmetic is our own; only the step
// between UTC and local time asks the operating system.
#include "platform/TimeRecord.h"

#include "platform/OsBackend.h"

namespace {

constexpr uint32_t kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
constexpr uint64_t kTicksPerSecond = 10000000;
constexpr int64_t kDaysFrom1601To1970 = 134774;

// Days since 1970-01-01 of a proleptic Gregorian date. The years come from the system's
// broken-down file times (at most about 60,000), so 32 bits hold every step; 64-bit divisions
// would cost a 32-bit build a library routine.
int32_t DaysFromCivil(int32_t year, uint32_t month, uint32_t day) {
  year -= month <= 2 ? 1 : 0;
  int32_t era = (year >= 0 ? year : year - 399) / 400;
  int32_t yearOfEra = year - era * 400;
  uint32_t monthFromMarch = month > 2 ? month - 3 : month + 9;
  int32_t dayOfYear = static_cast<int32_t>((153 * monthFromMarch + 2) / 5 + day - 1);
  int32_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// The file time of the record's calendar fields with no part of a second, as if they were UTC.
uint64_t FieldsToTicks(const TimeRecord& t) {
  int64_t days = DaysFromCivil(static_cast<int32_t>(t.year), t.month, t.day);
  days += kDaysFrom1601To1970;
  int64_t seconds = days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  return seconds < 0 ? 0 : static_cast<uint64_t>(seconds) * kTicksPerSecond;
}

}  // namespace

bool IsLeapYear(uint32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

void TimeRecord::FromFileTime(FileTime utc) {
  FileTime local = utc;
  TimeRecord fields;
  if (!os::UtcToLocalFields(utc, &fields, &local)) {
    Clear();
    return;
  }
  year = fields.year;
  month = fields.month;
  day = fields.day;
  hour = fields.hour;
  minute = fields.minute;
  second = fields.second;
  weekday = fields.weekday;
  uint32_t monthIndex = month >= 1 && month <= 12 ? month - 1 : 0;
  dayOfYear = day - 1 + kDaysBefore[monthIndex] + (month > 2 && IsLeapYear(year) ? 1 : 0);
  remainder = static_cast<uint32_t>(local - FieldsToTicks(*this));
}

FileTime TimeRecord::ToFileTime() const {
  FileTime utc = 0;
  if (!os::LocalFieldsToUtc(*this, &utc)) return 0;
  return utc + remainder;
}

uint32_t TimeRecord::ToDosTime() const {
  return ((year - 1980) << 25) | (month << 21) | (day << 16) | (hour << 11) | (minute << 5) |
         (second / 2);
}

void TimeRecord::FromDosTime(uint32_t dosTime) {
  second = (dosTime & 0x1F) * 2;
  minute = (dosTime >> 5) & 0x3F;
  hour = (dosTime >> 11) & 0x1F;
  day = (dosTime >> 16) & 0x1F;
  month = (dosTime >> 21) & 0x0F;
  year = (dosTime >> 25) + 1980;
  remainder = 0;
}

bool IsLater(const TimeRecord& a, const TimeRecord& b) { return a.ToUtcValue() > b.ToUtcValue(); }

bool SameAs(const TimeRecord& a, const TimeRecord& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second && a.remainder == b.remainder;
}

bool IsLaterOrSame(const TimeRecord& a, const TimeRecord& b) { return IsLater(a, b) || SameAs(a, b); }
