// What every file of the Win32 backend shares: the Windows headers, the casts between our types
// and the API's, and the rule that picks the 16-bit or the 8-bit function for a name pair.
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

// The 16-bit function is used only on the NT family and only with a non-empty 16-bit name.
inline bool UseWideName(const wchar16* name16) {
  return NtVersion() != 0 && name16 != nullptr && name16[0] != 0;
}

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
