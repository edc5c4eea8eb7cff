// Character sets on POSIX: the 8-bit text is UTF-8, the OEM code page is CP437, and
// comparisons fold ASCII and Latin-1 letters.
#include "platform/OsBackend.h"
#include "platform/posix/PosixSupport.h"

namespace {

// CP437 bytes 0x80..0xFF as UTF-16; bytes below 0x80 are ASCII.
const wchar16 kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Windows-1252 bytes 0x80..0x9F as UTF-16; the five it leaves undefined keep their own value, as
// the Windows converter does. 0xA0..0xFF are Latin-1.
const wchar16 kCp1252Controls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

unsigned char UnitToCp437(wchar16 unit) {
  if (unit < 0x80) return static_cast<unsigned char>(unit);
  for (int i = 0; i < 128; ++i)
    if (kCp437High[i] == unit) return static_cast<unsigned char>(0x80 + i);
  return '?';
}

}  // namespace

namespace os {

bool LegacyAnsiToWide(const char* src, wchar16* dst, size_t capacityUnits) {
  size_t out = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(src); *p != 0; ++p) {
    if (out + 2 > capacityUnits) return false;
    dst[out++] = *p >= 0x80 && *p < 0xA0 ? kCp1252Controls[*p - 0x80] : *p;
  }
  if (capacityUnits == 0) return false;
  dst[out] = 0;
  return true;
}

bool WideToAnsi(const wchar16* src, char* dst, size_t capacityBytes) {
  return posix::Utf16ToUtf8(src, dst, capacityBytes);
}

bool AnsiToWide(const char* src, wchar16* dst, size_t capacityUnits) {
  return posix::Utf8ToUtf16(src, dst, capacityUnits);
}

bool WideToOem(const wchar16* src, char* dst, size_t capacityBytes) {
  size_t out = 0;
  for (size_t i = 0; src[i] != 0; ++i) {
    if (out + 2 > capacityBytes) return false;
    // A surrogate pair is one character, and none of them exists in CP437.
    if (src[i] >= 0xD800 && src[i] <= 0xDBFF && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) ++i;
    dst[out++] = static_cast<char>(UnitToCp437(src[i]));
  }
  if (capacityBytes == 0) return false;
  dst[out] = 0;
  return true;
}

bool OemToWide(const char* src, wchar16* dst, size_t capacityUnits) {
  size_t out = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(src); *p != 0; ++p) {
    if (out + 2 > capacityUnits) return false;
    dst[out++] = *p < 0x80 ? *p : kCp437High[*p - 0x80];
  }
  if (capacityUnits == 0) return false;
  dst[out] = 0;
  return true;
}

wchar16 UpperWide(wchar16 c) {
  uint32_t upper = posix::FoldCase(c);
  return static_cast<wchar16>(upper);
}

uint32_t AnsiMaxCharSize() { return 4; }

uint32_t AnsiCharLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

int CompareNoCase(const char* a, size_t lengthA, const char* b, size_t lengthB) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* endA = p + lengthA;
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b);
  const unsigned char* endB = q + lengthB;
  while (p < endA && q < endB) {
    uint32_t x = posix::FoldCase(posix::DecodeUtf8(p, endA));
    uint32_t y = posix::FoldCase(posix::DecodeUtf8(q, endB));
    if (x != y) return x < y ? -1 : 1;
  }
  if (p < endA) return 1;
  if (q < endB) return -1;
  return 0;
}

uint32_t NtVersion() {
  // Answered as a current NT system so that the 16-bit (UTF-16) names are always used.
  return 10;
}

}  // namespace os
