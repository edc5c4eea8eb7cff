// What every file of the Win32 backend shares: the Windows headers, the casts between our types
// and the API's, and the name that a name pair gives the system.
#pragma once

#include <windows.h>

// The platform layer has functions named like some of the API's A/W and compatibility macros
// (os::CreateFile, os::CreateDirectory, os::MoveFile, os::ReplaceFile, OemToAnsi, AnsiToOem);
// the macros would rename them. The backend calls the A and W functions by their full names.
#undef CreateFile
#undef CreateDirectory
#undef MoveFile
#undef ReplaceFile
#undef OemToAnsi
#undef AnsiToOem

#include "platform/OsBackend.h"
#include "platform/Strings.h"

namespace win32 {

inline HANDLE ToHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
inline intptr_t FromHandle(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }

// mingw's wchar_t is 16 bits wide, so UTF-16 text passes to the W functions unchanged.
static_assert(sizeof(wchar_t) == sizeof(wchar16), "the W functions need 16-bit wchar_t");
inline LPCWSTR Wide(const wchar16* s) { return reinterpret_cast<LPCWSTR>(s); }
inline LPWSTR Wide(wchar16* s) { return reinterpret_cast<LPWSTR>(s); }

// The name a W function takes: the 16-bit name when there is one, else the 8-bit name in UTF-16.
// Every file function goes through the W functions: the A functions would squeeze every name
// through the ANSI code page, and neither program loads on systems without the W functions (both
// import functions that Windows XP introduced).
class WideName {
 public:
  WideName(const char* name8, const wchar16* name16) {
    if (name16 != nullptr && name16[0] != 0) {
      name_ = name16;
    } else if (name8 != nullptr && ToWide(name8, buffer_, kNameSize)) {
      name_ = buffer_;
    }
  }
  explicit WideName(const char* name8) : WideName(name8, nullptr) {}
  WideName(const WideName&) = delete;
  WideName& operator=(const WideName&) = delete;
  // Null when there is no name or the 8-bit one does not convert.
  LPCWSTR get() const { return reinterpret_cast<LPCWSTR>(name_); }

 private:
  const wchar16* name_ = nullptr;
  wchar16 buffer_[kNameSize];
};

inline FILETIME ToFiletime(FileTime t) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(t);
  ft.dwHighDateTime = static_cast<DWORD>(t >> 32);
  return ft;
}

inline FileTime FromFiletime(const FILETIME& ft) {
  return (static_cast<FileTime>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// Buffer sizes beyond what the API's int can say are clamped; no buffer of ours is that large.
inline int ClampToInt(size_t n) { return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n); }

}  // namespace win32
