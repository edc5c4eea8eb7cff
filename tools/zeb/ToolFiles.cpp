/*
 * Opens files, asks for their mode and reads environment variables by UTF-8 names. On Windows each
 * name passes through Wide to the wide C library functions; elsewhere it is used as it stands.
 */
#include "ToolFiles.h"

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
std::wstring Wide(const char* text) {
  // With a length of -1 the count includes the terminating zero: "ab" gives 3 units, and the
  // string is later cut to 2.
  int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (units <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], units);
  wide.resize(static_cast<size_t>(units - 1));
  return wide;
}
#endif

}  // namespace

std::FILE* OpenForReading(const char* path) {
#ifdef _WIN32
  return _wfopen(Wide(path).c_str(), L"rb");
#else
  return std::fopen(path, "rb");
#endif
}

bool FileMode(const char* path, unsigned* mode) {
#ifdef _WIN32
  struct _stat64 info;
  if (_wstat64(Wide(path).c_str(), &info) != 0) return false;
#else
  struct stat info;
  if (stat(path, &info) != 0) return false;
#endif
  *mode = static_cast<unsigned>(info.st_mode);
  return true;
}

bool EnvironmentValue(const char* name, std::string* value) {
#ifdef _WIN32
  const wchar_t* wide = _wgetenv(Wide(name).c_str());
  if (wide == nullptr) return false;
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  // Holds at least one zero byte, so the assign below finds a terminated string even when the
  // conversion fails; the value is then empty.
  std::vector<char> text(bytes > 0 ? static_cast<size_t>(bytes) : 1, '\0');
  if (bytes > 0) WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), bytes, nullptr, nullptr);
  value->assign(text.data());
#else
  const char* text = std::getenv(name);
  if (text == nullptr) return false;
  value->assign(text);
#endif
  return true;
}
