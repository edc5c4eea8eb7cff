/*
 * Asks the system for the path of the running executable and cuts it after its last separator, so
 * that a file name can be appended directly.
 */
#include "ProgramFolder.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

bool ProgramFolder(char* out, size_t size) {
  if (size < 2) return false;
#ifdef _WIN32
  wchar_t wide[MAX_PATH * 4];
  DWORD length = GetModuleFileNameW(nullptr, wide, MAX_PATH * 4);
  if (length == 0 || length >= MAX_PATH * 4 ||
      WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, static_cast<int>(size), nullptr, nullptr) == 0) {
    return false;
  }
  const char separators[] = "\\/";
#else
  ssize_t length = readlink("/proc/self/exe", out, size - 1);
  // readlink neither adds a zero nor reports a cut, so a result that fills all size - 1 bytes
  // counts as too long.
  if (length <= 0 || static_cast<size_t>(length) >= size - 1) return false;
  out[length] = 0;
  const char separators[] = "/";
#endif
  char* last = nullptr;
  for (char* p = out; *p != 0; ++p) {
    if (std::strchr(separators, *p) != nullptr) last = p;
  }
  if (last == nullptr) return false;
  last[1] = 0;
  return true;
}
