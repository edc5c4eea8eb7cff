// Conversions between UTC file times and local calendar fields, and the tick count.
// Local time follows the system's current bias (FileTimeToLocalFileTime), as the rest of the
// system's time stamps do.
#include "platform/win32/Win32Api.h"

namespace os {

bool UtcToLocalFields(FileTime utc, TimeRecord* local, FileTime* localFileTime) {
  FILETIME utcTime = win32::ToFiletime(utc);
  FILETIME localTime;
  SYSTEMTIME fields;
  if (!::FileTimeToLocalFileTime(&utcTime, &localTime) ||
      !::FileTimeToSystemTime(&localTime, &fields))
    return false;
  local->year = fields.wYear;
  local->month = fields.wMonth;
  local->day = fields.wDay;
  local->hour = fields.wHour;
  local->minute = fields.wMinute;
  local->second = fields.wSecond;
  local->weekday = fields.wDayOfWeek;
  if (localFileTime != nullptr) *localFileTime = win32::FromFiletime(localTime);
  return true;
}

bool LocalFieldsToUtc(const TimeRecord& local, FileTime* utc) {
  SYSTEMTIME fields;
  fields.wYear = static_cast<WORD>(local.year);
  fields.wMonth = static_cast<WORD>(local.month);
  fields.wDayOfWeek = 0;  // not read by SystemTimeToFileTime
  fields.wDay = static_cast<WORD>(local.day);
  fields.wHour = static_cast<WORD>(local.hour);
  fields.wMinute = static_cast<WORD>(local.minute);
  fields.wSecond = static_cast<WORD>(local.second);
  fields.wMilliseconds = 0;
  FILETIME localTime;
  if (!::SystemTimeToFileTime(&fields, &localTime)) return false;
  FILETIME utcTime;
  if (!::LocalFileTimeToFileTime(&localTime, &utcTime)) return false;
  *utc = win32::FromFiletime(utcTime);
  return true;
}

uint32_t TickCount() { return ::GetTickCount(); }

}  // namespace os
