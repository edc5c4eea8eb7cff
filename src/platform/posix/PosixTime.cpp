// Local time and the tick count from the C library.
#include <cerrno>
#include <ctime>

#include "platform/OsBackend.h"
#include "platform/posix/PosixSupport.h"

namespace os {

bool UtcToLocalFields(FileTime utc, TimeRecord* local, FileTime* localFileTime) {
  struct timespec when = posix::ToTimespec(utc);
  struct tm fields;
  if (localtime_r(&when.tv_sec, &fields) == nullptr) return false;
  local->year = static_cast<uint32_t>(fields.tm_year + 1900);
  local->month = static_cast<uint32_t>(fields.tm_mon + 1);
  local->day = static_cast<uint32_t>(fields.tm_mday);
  local->hour = static_cast<uint32_t>(fields.tm_hour);
  local->minute = static_cast<uint32_t>(fields.tm_min);
  // A leap second shows as second 60; file times have none.
  local->second = static_cast<uint32_t>(fields.tm_sec > 59 ? 59 : fields.tm_sec);
  // The fields stop at whole seconds; the fraction survives only in `*localFileTime`.
  local->remainder = 0;
  local->weekday = static_cast<uint32_t>(fields.tm_wday);
  // tm_gmtoff is in seconds east of UTC, daylight saving included: one hour ahead adds 3600 *
  // 10000000 ticks. The sum is signed because a zone west of UTC can take it below zero.
  int64_t shifted = static_cast<int64_t>(utc) + static_cast<int64_t>(fields.tm_gmtoff) * 10000000;
  *localFileTime = shifted < 0 ? 0 : static_cast<FileTime>(shifted);
  return true;
}

bool LocalFieldsToUtc(const TimeRecord& local, FileTime* utc) {
  struct tm fields = {};
  fields.tm_year = static_cast<int>(local.year) - 1900;
  fields.tm_mon = static_cast<int>(local.month) - 1;
  fields.tm_mday = static_cast<int>(local.day);
  fields.tm_hour = static_cast<int>(local.hour);
  fields.tm_min = static_cast<int>(local.minute);
  fields.tm_sec = static_cast<int>(local.second);
  // A negative value makes mktime work out from the date itself whether daylight saving applies.
  fields.tm_isdst = -1;
  errno = 0;
  time_t when = mktime(&fields);
  // -1 is also the valid time one second before 1970, so errno, cleared above, must confirm the
  // failure.
  if (when == static_cast<time_t>(-1) && errno != 0) return false;
  struct timespec spec;
  spec.tv_sec = when;
  spec.tv_nsec = 0;
  *utc = posix::FromTimespec(spec);
  return true;
}

uint32_t TickCount() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
}

}  // namespace os
