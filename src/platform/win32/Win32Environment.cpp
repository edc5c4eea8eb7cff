// The environment and the locale's thousands separator through the system's own calls.
#include "platform/win32/Win32Api.h"

#include "platform/Memory.h"

namespace os {

bool ExpandEnvironment(const char* src, char* dst, size_t capacity) {
  if (capacity == 0) return false;
  DWORD room = static_cast<DWORD>(capacity > 0x7FFFFFFF ? 0x7FFFFFFF : capacity);
  DWORD needed = ::ExpandEnvironmentStringsA(src, dst, room);
  if (needed != 0 && needed <= room) return true;
  // Too long for the caller's buffer: the system leaves the buffer undefined then, so expand
  // into one of the size it asked for and keep what fits.
  bool cut = needed != 0;
  char* whole = needed != 0 ? static_cast<char*>(Alloc(needed)) : nullptr;
  DWORD second = whole != nullptr ? ::ExpandEnvironmentStringsA(src, whole, needed) : 0;
  if (second != 0 && second <= needed) {
    StrCopyN(dst, whole, capacity - 1);
  } else {
    StrCopyN(dst, src, capacity - 1);  // the system could not expand it: keep it as written
    cut = StrLen(src) >= capacity;
  }
  dst[capacity - 1] = 0;
  Free(whole);
  return !cut;
}

bool SetEnvironmentValue(const char* name, const char* value) {
  return ::SetEnvironmentVariableA(name, value) != 0;
}

char ThousandsSeparator() {
  char text[8] = {};
  if (::GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, text, sizeof text) == 0 ||
      text[0] == 0)
    return ',';
  return text[0];
}

char PathSeparator() { return '\\'; }

}  // namespace os
