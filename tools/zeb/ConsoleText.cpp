/*
 * Formats text and sends it by one of two routes: as wide characters straight to a Windows
 * console, or as bytes through stdio. PrintText formats into a buffer that grows as needed and
 * hands it to PutText, which picks the route on each call.
 */
#include "ConsoleText.h"

#include <cstdarg>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

bool UsesWideConsoleOutput(std::FILE* stream) {
#ifdef _WIN32
  HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
#else
  (void)stream;
  return false;
#endif
}

void PutText(const char* text, std::FILE* stream) {
#ifdef _WIN32
  if (UsesWideConsoleOutput(stream)) {
    int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    // The count includes the terminating zero: "abc" gives 4 units, of which 3 are written, and an
    // empty text gives 1 and writes nothing.
    if (units > 1) {
      std::vector<wchar_t> wide(static_cast<size_t>(units));
      MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), units);
      // What the stream still holds comes first.
      std::fflush(stream);
      HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
      DWORD written = 0;
      WriteConsoleW(handle, wide.data(), static_cast<DWORD>(units - 1), &written, nullptr);
    }
    return;
  }
#endif
  std::fputs(text, stream);
}

namespace {

constexpr size_t kLongestText = 1u << 20;

}  // namespace

void PrintText(std::FILE* stream, const char* format, ...) {
  // Grown until the text fits: some C libraries answer -1 for a buffer that is too small, rather
  // than the length it would need.
  std::vector<char> text(1024);
  for (;;) {
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    if (length >= 0 && static_cast<size_t>(length) < text.size()) break;
    // The limit ends the doubling from 1024 when the answer stays -1; a length that is told is met
    // in full, even above it.
    if (text.size() >= kLongestText) {
      text.back() = 0;
      break;
    }
    text.resize(length >= 0 ? static_cast<size_t>(length) + 1 : text.size() * 2);
  }
  PutText(text.data(), stream);
}
