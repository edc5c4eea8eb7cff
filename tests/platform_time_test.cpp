// TimeRecord: packed DOS times, local calendar fields and the comparisons of the overwrite test.
#include <gtest/gtest.h>

#include "platform/TimeRecord.h"

namespace {

TimeRecord Local(uint32_t year, uint32_t month, uint32_t day, uint32_t hour = 12,
                 uint32_t minute = 0, uint32_t second = 0, uint32_t remainder = 0) {
  TimeRecord t;
  t.year = year;
  t.month = month;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  t.remainder = remainder;
  return t;
}

TEST(PlatformTime, DosTimeRoundTrips) {
  // Every field at its limits, and seconds that only exist in pairs.
  const uint32_t packed[] = {
      (0u << 25) | (1u << 21) | (1u << 16),                                  // 1980-01-01 00:00:00
      (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u,  // 2107-12-31 23:59:58
      (44u << 25) | (2u << 21) | (29u << 16) | (13u << 11) | (7u << 5) | 3u,
  };
  for (uint32_t value : packed) {
    TimeRecord t;
    t.weekday = 4;
    t.dayOfYear = 77;
    t.remainder = 123;
    t.FromDosTime(value);
    EXPECT_EQ(t.ToDosTime(), value);
    EXPECT_EQ(t.remainder, 0u);
    EXPECT_EQ(t.weekday, 4u) << "weekday and day of year are left alone";
    EXPECT_EQ(t.dayOfYear, 77u);
  }
  TimeRecord t;
  t.FromDosTime((44u << 25) | (2u << 21) | (29u << 16) | (13u << 11) | (7u << 5) | 3u);
  EXPECT_EQ(t.year, 2024u);
  EXPECT_EQ(t.month, 2u);
  EXPECT_EQ(t.day, 29u);
  EXPECT_EQ(t.hour, 13u);
  EXPECT_EQ(t.minute, 7u);
  EXPECT_EQ(t.second, 6u);
  // An odd second has no packed form: it is stored as the even second below it.
  EXPECT_EQ(Local(2024, 2, 29, 13, 7, 7).ToDosTime(), t.ToDosTime());
}

TEST(PlatformTime, DayOfYearAndWeekday) {
  struct Row {
    uint32_t year, month, day;
    uint32_t dayOfYear;
    uint32_t weekday;
  };
  const Row rows[] = {{2023, 3, 1, 59, 3},  {2024, 3, 1, 60, 5}, {2024, 1, 1, 0, 1},
                      {2024, 12, 31, 365, 2}, {2000, 3, 1, 60, 3}, {1900 + 200, 3, 1, 59, 1}};
  for (const Row& r : rows) {
    TimeRecord t;
    t.FromFileTime(Local(r.year, r.month, r.day).ToFileTime());
    EXPECT_EQ(t.year, r.year);
    EXPECT_EQ(t.month, r.month);
    EXPECT_EQ(t.day, r.day);
    EXPECT_EQ(t.dayOfYear, r.dayOfYear) << r.year << "-" << r.month << "-" << r.day;
    EXPECT_EQ(t.weekday, r.weekday) << r.year << "-" << r.month << "-" << r.day;
  }
  EXPECT_TRUE(IsLeapYear(2000));
  EXPECT_FALSE(IsLeapYear(1900));
  EXPECT_TRUE(IsLeapYear(2024));
  EXPECT_FALSE(IsLeapYear(2023));
}

TEST(PlatformTime, RemainderSurvivesTheRoundTrip) {
  TimeRecord half = Local(2020, 6, 15, 12, 30, 15, 5000000);
  FileTime utc = half.ToFileTime();
  TimeRecord back;
  back.FromFileTime(utc);
  EXPECT_EQ(back.remainder, 5000000u);
  EXPECT_TRUE(SameAs(back, half));
  EXPECT_EQ(back.ToFileTime(), utc);
  // The whole second and its half differ by exactly 5 000 000 units.
  EXPECT_EQ(utc - Local(2020, 6, 15, 12, 30, 15).ToFileTime(), 5000000u);

  TimeRecord fromUtc;
  fromUtc.FromFileTime(132000000000000000ull + 5000000);
  EXPECT_EQ(fromUtc.remainder, 5000000u);
  EXPECT_EQ(fromUtc.ToFileTime(), 132000000000000000ull + 5000000);
}

// The remainder is what the file time holds beyond the whole seconds of its calendar fields: it
// stays exact before 1970, on a leap day, across a century and in the far years a file time reaches.
TEST(PlatformTime, RemainderIsExactAcrossTheCalendar) {
  const TimeRecord dates[] = {Local(1700, 1, 1, 0, 0, 1), Local(1969, 12, 31, 23, 59, 59),
                              Local(2000, 2, 29, 12), Local(2100, 3, 1), Local(30000, 12, 31, 23)};
  for (const TimeRecord& date : dates) {
    const FileTime whole = date.ToFileTime();
    ASSERT_NE(whole, 0u) << date.year;
    TimeRecord back;
    back.FromFileTime(whole + 5000000);
    EXPECT_EQ(back.remainder, 5000000u) << date.year;
    EXPECT_EQ(back.year, date.year);
    EXPECT_EQ(back.month, date.month) << date.year;
    EXPECT_EQ(back.day, date.day) << date.year;
  }
}

TEST(PlatformTime, KnownUtcValueOfTheEpoch) {
  // 1970-01-01 00:00:00 UTC is 116444736000000000 units after 1601; in local time the record
  // reads the same instant back.
  TimeRecord t;
  t.FromFileTime(116444736000000000ull);
  EXPECT_EQ(t.ToFileTime(), 116444736000000000ull);
  EXPECT_TRUE(t.year == 1970 || t.year == 1969);
}

TEST(PlatformTime, Comparisons) {
  TimeRecord earlier = Local(2021, 5, 1, 10, 0, 0);
  TimeRecord later = Local(2021, 5, 1, 10, 0, 0, 1);
  TimeRecord unset;
  EXPECT_TRUE(IsLater(later, earlier));
  EXPECT_FALSE(IsLater(earlier, later));
  EXPECT_TRUE(IsLaterOrSame(earlier, earlier));
  EXPECT_TRUE(IsLaterOrSame(later, earlier));
  EXPECT_FALSE(IsLaterOrSame(earlier, later));
  EXPECT_FALSE(SameAs(earlier, later)) << "the remainder takes part";
  EXPECT_FALSE(IsLater(unset, earlier));
  EXPECT_FALSE(IsLaterOrSame(unset, earlier));
  EXPECT_TRUE(IsLater(earlier, unset));
  EXPECT_EQ(unset.ToUtcValue(), 0u);
  EXPECT_FALSE(unset.IsSet());
  later.Clear();
  EXPECT_FALSE(later.IsSet());
}

}  // namespace
