/*
 * Converts names between UTF-8 and UTF-16, and times between timespec values and counts of
 * 100-nanosecond ticks from 1601. The encoders write into the caller's buffer and return false
 * rather than cut a name short; NativeName goes through Utf16ToUtf8 when it is given a 16-bit
 * name. Malformed text does not stop a conversion but turns into U+FFFD, so such a name does not
 * convert back to the same bytes. No state is kept between calls.
 */
#include "platform/posix/PosixSupport.h"

#include "platform/Strings.h"

namespace posix {

namespace {

constexpr uint64_t kTicksPerSecond = 10000000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDifference = 11644473600LL;

bool Continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

// The caller must make sure that `p` is before `end`, because the first byte is read unchecked.
uint32_t DecodeUtf8(const unsigned char*& p, const unsigned char* end) {
  unsigned char c = *p;
  if (c < 0x80) {
    ++p;
    return c;
  }
  size_t length;
  uint32_t code;
  uint32_t minimum;
  // C0 and C1 could only start overlong two-byte forms, and F5 and above would pass U+10FFFF, so
  // none of them counts as a lead byte.
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
    code = c & 0x1F;
    minimum = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    code = c & 0x0F;
    minimum = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    code = c & 0x07;
    minimum = 0x10000;
  } else {
    ++p;
    return 0xFFFD;
  }
  if (static_cast<size_t>(end - p) < length) {
    ++p;
    return 0xFFFD;
  }
  for (size_t i = 1; i < length; ++i) {
    if (!Continuation(p[i])) {
      ++p;
      return 0xFFFD;
    }
    code = (code << 6) | (p[i] & 0x3F);
  }
  // `minimum` catches overlong forms: E0 80 80 decodes to 0, which is below 0x800. Surrogate
  // values are refused because they would become half pairs in UTF-16.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    ++p;
    return 0xFFFD;
  }
  p += length;
  return code;
}

bool Utf8ToUtf16(const char* src, wchar16* dst, size_t capacityUnits) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(src);
  const unsigned char* end = p + StrLen(src);
  size_t out = 0;
  while (p < end) {
    uint32_t code = DecodeUtf8(p, end);
    size_t units = code > 0xFFFF ? 2 : 1;
    // One unit is held back for the terminator. On false, `dst` may hold an unterminated part.
    if (out + units + 1 > capacityUnits) return false;
    if (units == 2) {
      // U+1F600 less 0x10000 is 0xF600: its upper bits 0x3D give D83D, its low ten bits 0x200 give
      // DE00.
      dst[out++] = static_cast<wchar16>(0xD800 + ((code - 0x10000) >> 10));
      dst[out++] = static_cast<wchar16>(0xDC00 + (code & 0x3FF));
    } else {
      dst[out++] = static_cast<wchar16>(code);
    }
  }
  if (out + 1 > capacityUnits) return false;
  dst[out] = 0;
  return true;
}

bool Utf16ToUtf8(const wchar16* src, char* dst, size_t capacityBytes) {
  size_t out = 0;
  for (size_t i = 0; src[i] != 0; ++i) {
    uint32_t code = src[i];
    // Looking one unit ahead stays inside the text: src[i] is not zero, so the next unit is at
    // worst the terminator, which fails the range test.
    if (code >= 0xD800 && code <= 0xDBFF && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (src[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    unsigned char bytes[4];
    size_t length;
    if (code < 0x80) {
      bytes[0] = static_cast<unsigned char>(code);
      length = 1;
    } else if (code < 0x800) {
      bytes[0] = static_cast<unsigned char>(0xC0 | (code >> 6));
      bytes[1] = static_cast<unsigned char>(0x80 | (code & 0x3F));
      length = 2;
    } else if (code < 0x10000) {
      bytes[0] = static_cast<unsigned char>(0xE0 | (code >> 12));
      bytes[1] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
      bytes[2] = static_cast<unsigned char>(0x80 | (code & 0x3F));
      length = 3;
    } else {
      bytes[0] = static_cast<unsigned char>(0xF0 | (code >> 18));
      bytes[1] = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
      bytes[2] = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
      bytes[3] = static_cast<unsigned char>(0x80 | (code & 0x3F));
      length = 4;
    }
    if (out + length + 1 > capacityBytes) return false;
    for (size_t k = 0; k < length; ++k) dst[out++] = static_cast<char>(bytes[k]);
  }
  if (out + 1 > capacityBytes) return false;
  dst[out] = 0;
  return true;
}

uint32_t FoldCase(uint32_t code) {
  if (code >= 'a' && code <= 'z') return code - 32;
  // 0xE9 becomes 0xC9; 0xF7 is the division sign and has no upper case.
  if (code >= 0xE0 && code <= 0xFE && code != 0xF7) return code - 32;
  if (code == 0xFF) return 0x178;
  return code;
}

bool NativeName(const char* name8, const wchar16* name16, char* out, size_t capacity) {
  if (name16 != nullptr && name16[0] != 0) {
    if (!Utf16ToUtf8(name16, out, capacity)) return false;
  } else {
    if (name8 == nullptr) name8 = "";
    size_t length = StrLen(name8);
    if (length + 1 > capacity) return false;
    MemCopy(out, name8, length + 1);
  }
  // A byte 0x5C never occurs inside a UTF-8 sequence, so this cannot split a character.
  for (char* p = out; *p != 0; ++p)
    if (*p == '\\') *p = '/';
  return true;
}

FileTime FromTimespec(const struct timespec& t) {
  int64_t seconds = static_cast<int64_t>(t.tv_sec) + kEpochDifference;
  // Times before 1601 have no unsigned tick count and become 0.
  if (seconds < 0) return 0;
  return static_cast<uint64_t>(seconds) * kTicksPerSecond + static_cast<uint64_t>(t.tv_nsec) / 100;
}

struct timespec ToTimespec(FileTime t) {
  struct timespec result;
  // The subtraction is signed so that times before 1970 give negative seconds, while tv_nsec stays
  // non-negative.
  result.tv_sec = static_cast<time_t>(static_cast<int64_t>(t / kTicksPerSecond) - kEpochDifference);
  result.tv_nsec = static_cast<long>((t % kTicksPerSecond) * 100);
  return result;
}

}  // namespace posix
