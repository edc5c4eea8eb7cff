/*
 * Passes environment work to the os layer and keeps the thousands separator once a look-up has
 * given a nonzero byte.
 */
#include "platform/Environment.h"

#include "platform/OsBackend.h"

bool ExpandEnvironment(const char* src, char* dst, size_t capacity) {
  return os::ExpandEnvironment(src, dst, capacity);
}

bool SetEnvironmentValue(const char* name, const char* value) {
  return os::SetEnvironmentValue(name, value);
}

char ThousandsSeparator() {
  static char separator = 0;
  if (separator == 0) separator = os::ThousandsSeparator();
  return separator;
}
