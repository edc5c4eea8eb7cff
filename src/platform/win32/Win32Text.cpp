// Character sets and the platform answers: conversions through the system's ANSI and OEM code
// pages, the lead-byte test, the locale comparison and the system version.
#include "platform/win32/Win32Api.h"

namespace os {

namespace {

// No flags and no default character: what cannot be converted takes the code page's default
// character, and a destination too small is a failure. The source length runs through the
// terminator, so a successful destination is terminated.
bool FromWide(UINT codePage, const wchar16* src, char* dst, size_t capacityBytes) {
  if (capacityBytes == 0) return false;
  if (::WideCharToMultiByte(codePage, 0, win32::Wide(src), -1, dst,
                            win32::ClampToInt(capacityBytes), nullptr, nullptr) != 0)
    return true;
  dst[0] = 0;  // a failed conversion may leave a partial, unterminated text behind
  return false;
}

bool ToWideFrom(UINT codePage, const char* src, wchar16* dst, size_t capacityUnits) {
  if (capacityUnits == 0) return false;
  if (::MultiByteToWideChar(codePage, 0, src, -1, win32::Wide(dst),
                            win32::ClampToInt(capacityUnits)) != 0)
    return true;
  dst[0] = 0;
  return false;
}

}  // namespace

bool WideToAnsi(const wchar16* src, char* dst, size_t capacityBytes) {
  return FromWide(CP_ACP, src, dst, capacityBytes);
}

bool AnsiToWide(const char* src, wchar16* dst, size_t capacityUnits) {
  return ToWideFrom(CP_ACP, src, dst, capacityUnits);
}

bool WideToOem(const wchar16* src, char* dst, size_t capacityBytes) {
  return FromWide(CP_OEMCP, src, dst, capacityBytes);
}

bool OemToWide(const char* src, wchar16* dst, size_t capacityUnits) {
  return ToWideFrom(CP_OEMCP, src, dst, capacityUnits);
}

wchar16 UpperWide(wchar16 c) {
  WCHAR unit = static_cast<WCHAR>(c);
  ::CharUpperBuffW(&unit, 1);
  return static_cast<wchar16>(unit);
}

uint32_t AnsiMaxCharSize() {
  CPINFO info;
  if (!::GetCPInfo(CP_ACP, &info)) return 1;
  return info.MaxCharSize;
}

uint32_t AnsiCharLength(unsigned char lead) {
  // IsDBCSLeadByte knows only double-byte code pages; a system whose ANSI code page is UTF-8
  // gets the UTF-8 sequence lengths instead.
  if (::GetACP() == CP_UTF8) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
  }
  return ::IsDBCSLeadByte(lead) ? 2 : 1;
}

int CompareNoCase(const char* a, size_t lengthA, const char* b, size_t lengthB) {
  // String sort, so that hyphens and apostrophes count like any other character.
  int result = ::CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, a,
                                win32::ClampToInt(lengthA), b, win32::ClampToInt(lengthB));
  if (result == CSTR_LESS_THAN) return -1;
  if (result == CSTR_EQUAL) return 0;
  if (result == CSTR_GREATER_THAN) return 1;
  // The call failed: never call two texts equal without looking at them.
  size_t common = lengthA < lengthB ? lengthA : lengthB;
  for (size_t i = 0; i < common; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return lengthA == lengthB ? 0 : (lengthA < lengthB ? -1 : 1);
}

uint32_t NtVersion() {
  OSVERSIONINFOA info;
  info.dwOSVersionInfoSize = sizeof info;
  if (!::GetVersionExA(&info)) return 0;
  return info.dwPlatformId == VER_PLATFORM_WIN32_NT ? info.dwMajorVersion : 0;
}

}  // namespace os
