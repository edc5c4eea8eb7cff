// The environment and the locale's thousands separator through the system's own calls.
#include "platform/win32/Win32Api.h"

#include "platform/Memory.h"

namespace os {

namespace {

// A text of any length in UTF-16, or null when it does not convert (or memory runs out); the
// caller frees it.
wchar_t* WideCopyOf(const char* text) {
  size_t units = StrLen(text) + 1;  // no code page makes more units than it has bytes
  wchar_t* wide = static_cast<wchar_t*>(Alloc(units * sizeof(wchar_t)));
  if (wide != nullptr && !ToWide(text, reinterpret_cast<wchar16*>(wide), units)) {
    Free(wide);
    wide = nullptr;
  }
  return wide;
}

}  // namespace

bool ExpandEnvironment(const char* src, char* dst, size_t capacity) {
  if (capacity == 0) return false;
  wchar_t* source = WideCopyOf(src);
  DWORD needed = source != nullptr ? ::ExpandEnvironmentStringsW(source, nullptr, 0) : 0;
  wchar_t* expanded = needed != 0 ? static_cast<wchar_t*>(Alloc(needed * sizeof(wchar_t))) : nullptr;
  DWORD done = expanded != nullptr ? ::ExpandEnvironmentStringsW(source, expanded, needed) : 0;
  Free(source);
  bool whole = true;
  if (done != 0 && done <= needed) {
    // Too long for the caller's buffer: as many whole characters as fit, and no more units than
    // bytes, each of which takes one at least.
    wchar16* text = reinterpret_cast<wchar16*>(expanded);
    size_t units = done - 1;
    if (units > capacity - 1) {
      units = capacity - 1;
      whole = false;
    }
    for (;;) {
      if (units > 0 && text[units - 1] >= 0xD800 && text[units - 1] <= 0xDBFF) --units;
      text[units] = 0;
      if (ToNarrow(text, dst, capacity) || units == 0) break;
      --units;
      whole = false;
    }
  } else {
    StrCopyN(dst, src, capacity - 1);  // the system could not expand it: keep it as written
    dst[capacity - 1] = 0;
    whole = StrLen(src) < capacity;
  }
  Free(expanded);
  return whole;
}

bool SetEnvironmentValue(const char* name, const char* value) {
  win32::WideName wideName(name);
  wchar_t* wideValue = WideCopyOf(value);
  bool ok = wideName.get() != nullptr && wideValue != nullptr &&
            ::SetEnvironmentVariableW(wideName.get(), wideValue) != 0;
  Free(wideValue);
  return ok;
}

char ThousandsSeparator() {
  wchar16 text[8] = {};
  if (::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, win32::Wide(text), 8) == 0 ||
      text[0] == 0)
    return ',';
  text[1] = 0;
  // A separator that takes more than one byte of the program's text (the no-break spaces of
  // French and Russian in UTF-8) is shown as the blank it looks like.
  char narrow[8];
  if (!ToNarrow(text, narrow, sizeof narrow) || narrow[1] != 0) return ' ';
  return narrow[0];
}

char PathSeparator() { return '\\'; }

}  // namespace os
