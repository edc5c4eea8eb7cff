// Character sets and the platform answers: conversions between UTF-16 and the programs' 8-bit
// text (UTF-8) and the OEM and ANSI code pages, the UTF-8 sequence lengths, the locale comparison
// and the system version.
#include "platform/win32/Win32Api.h"

#include "platform/Memory.h"

namespace os {

namespace {

// The code page of the programs' 8-bit text.
constexpr UINT kTextCodePage = CP_UTF8;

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
  return FromWide(kTextCodePage, src, dst, capacityBytes);
}

bool AnsiToWide(const char* src, wchar16* dst, size_t capacityUnits) {
  return ToWideFrom(kTextCodePage, src, dst, capacityUnits);
}

bool LegacyAnsiToWide(const char* src, wchar16* dst, size_t capacityUnits) {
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

uint32_t AnsiMaxCharSize() { return 4; }

uint32_t AnsiCharLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

namespace {

// A text of `length` bytes in UTF-16, in `local` when it fits there; null when it does not
// convert.
class WideCopy {
 public:
  WideCopy(const char* text, size_t length) {
    if (length > 0x7FFFFFFF) return;
    wchar_t* out = length < kLocalUnits ? local_ : static_cast<wchar_t*>(Alloc(length * sizeof(wchar_t)));
    heap_ = out != local_ ? out : nullptr;
    if (out == nullptr) return;
    units_ = length == 0 ? 0
                         : ::MultiByteToWideChar(kTextCodePage, 0, text, static_cast<int>(length), out,
                                                 static_cast<int>(length < kLocalUnits ? kLocalUnits : length));
    if (length == 0 || units_ > 0) text_ = out;
  }
  ~WideCopy() { Free(heap_); }
  WideCopy(const WideCopy&) = delete;
  WideCopy& operator=(const WideCopy&) = delete;
  const wchar_t* Text() const { return text_; }
  int Units() const { return units_; }

 private:
  static constexpr size_t kLocalUnits = 512;
  wchar_t local_[kLocalUnits];
  wchar_t* heap_ = nullptr;
  const wchar_t* text_ = nullptr;
  int units_ = 0;
};

}  // namespace

int CompareNoCase(const char* a, size_t lengthA, const char* b, size_t lengthB) {
  // String sort, so that hyphens and apostrophes count like any other character.
  WideCopy wideA(a, lengthA), wideB(b, lengthB);
  int result = 0;
  if (wideA.Text() != nullptr && wideB.Text() != nullptr) {
    result = ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE | SORT_STRINGSORT, wideA.Text(),
                              wideA.Units(), wideB.Text(), wideB.Units());
  }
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
