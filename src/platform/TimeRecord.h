// Broken-down local time, with conversions to UTC file times and the packed DOS time of headers.
#pragma once

#include "platform/Types.h"

// UTC file time: 100-nanosecond units since 1601-01-01.
typedef uint64_t FileTime;

struct TimeRecord {
  uint32_t year = 0;  // 0: the record holds no time
  uint32_t month = 0;
  uint32_t day = 0;
  uint32_t hour = 0;
  uint32_t minute = 0;
  uint32_t second = 0;
  uint32_t remainder = 0;  // part of the second in 100 ns units
  uint32_t weekday = 0;    // 0 Sunday .. 6, filled by FromFileTime only
  uint32_t dayOfYear = 0;  // 0-based, filled by FromFileTime only

  void Clear() { year = 0; }
  bool IsSet() const { return year != 0; }
  void FromFileTime(FileTime utc);
  FileTime ToFileTime() const;
  FileTime ToUtcValue() const { return IsSet() ? ToFileTime() : 0; }
  uint32_t ToDosTime() const;
  void FromDosTime(uint32_t dosTime);
};

// The file times of one set-times call: each record is used only when given and set; the
// pointers are null for the times left unchanged.
class FileTimeSet {
 public:
  FileTimeSet(const TimeRecord* mtime, const TimeRecord* ctime, const TimeRecord* atime)
      : write_(Convert(mtime)), creation_(Convert(ctime)), access_(Convert(atime)),
        hasWrite_(mtime != nullptr && mtime->IsSet()),
        hasCreation_(ctime != nullptr && ctime->IsSet()),
        hasAccess_(atime != nullptr && atime->IsSet()) {}
  const FileTime* Write() const { return hasWrite_ ? &write_ : nullptr; }
  const FileTime* Creation() const { return hasCreation_ ? &creation_ : nullptr; }
  const FileTime* Access() const { return hasAccess_ ? &access_ : nullptr; }

 private:
  static FileTime Convert(const TimeRecord* t) { return t != nullptr && t->IsSet() ? t->ToFileTime() : 0; }
  FileTime write_, creation_, access_;
  bool hasWrite_, hasCreation_, hasAccess_;
};

bool IsLeapYear(uint32_t year);
bool IsLater(const TimeRecord& a, const TimeRecord& b);
bool SameAs(const TimeRecord& a, const TimeRecord& b);
bool IsLaterOrSame(const TimeRecord& a, const TimeRecord& b);
