// Which system the tests run on, where the answer changes what a file system allows: Wine runs
// the Windows tests on a Unix file system, which has no alternate data streams.
#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

namespace zebtest {

enum class Host { Posix, Wine, Windows };

inline Host ThisHost() {
#ifdef _WIN32
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr ? Host::Wine
                                                                                  : Host::Windows;
#else
  return Host::Posix;
#endif
}

}  // namespace zebtest
