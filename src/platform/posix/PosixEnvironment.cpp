// The environment through getenv, expanded the way the Windows system expands it, and the
// locale's thousands separator.
#include <clocale>
#include <cstdlib>

#include "platform/OsBackend.h"
#include "platform/Strings.h"

namespace os {

namespace {

// Appends `count` bytes while they fit; false once something did not.
bool Put(char* dst, size_t capacity, size_t* used, const char* text, size_t count) {
  size_t room = capacity - 1 - *used;
  size_t take = count < room ? count : room;
  MemCopy(dst + *used, text, take);
  *used += take;
  return take == count;
}

}  // namespace

bool ExpandEnvironment(const char* src, char* dst, size_t capacity) {
  if (capacity == 0) return false;
  size_t used = 0;
  bool whole = true;
  const char* p = src;
  while (*p != 0) {
    const char* close = *p == '%' ? StrFind(p + 1, '%') : nullptr;
    if (close != nullptr && close > p + 1) {
      char name[512];
      size_t length = static_cast<size_t>(close - p - 1);
      const char* value = nullptr;
      if (length < sizeof name) {
        MemCopy(name, p + 1, length);
        name[length] = 0;
        value = std::getenv(name);
      }
      if (value != nullptr) {
        whole &= Put(dst, capacity, &used, value, StrLen(value));
        p = close + 1;
        continue;
      }
      // An unknown name stays with its first %; the closing one may open the next name.
      whole &= Put(dst, capacity, &used, p, static_cast<size_t>(close - p));
      p = close;
      continue;
    }
    whole &= Put(dst, capacity, &used, p, 1);
    ++p;
  }
  dst[used] = 0;
  return whole;
}

bool SetEnvironmentValue(const char* name, const char* value) {
  return setenv(name, value, 1) == 0;
}

char ThousandsSeparator() {
  const lconv* conventions = std::localeconv();
  const char* separator = conventions != nullptr ? conventions->thousands_sep : nullptr;
  // The C locale has none, and a separator of several bytes has no one-byte form.
  if (separator == nullptr || separator[0] == 0 || separator[1] != 0) return ',';
  return separator[0];
}

char PathSeparator() { return '/'; }

}  // namespace os
