// The plain string and memory helpers, the number reader, the formatter and the text codecs that
// need no operating system (UTF-8 decoding, little-endian byte pairs).
#include <cstdio>
#include <cstring>

#include "platform/Strings.h"

size_t StrLen(const char* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

size_t StrLenW(const wchar16* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// Copies the terminator as well, without a bound: dst must have room for all of src.
char* StrCopy(char* dst, const char* src) {
  char* out = dst;
  while ((*out++ = *src++) != 0) {
  }
  return dst;
}

wchar16* StrCopyW(wchar16* dst, const wchar16* src) {
  wchar16* out = dst;
  while ((*out++ = *src++) != 0) {
  }
  return dst;
}

// Stops after the terminator without padding the rest. When src has n or more characters, no
// terminator is written and the caller must supply one.
char* StrCopyN(char* dst, const char* src, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    dst[i] = src[i];
    if (src[i] == 0) break;
  }
  return dst;
}

wchar16* StrCopyNW(wchar16* dst, const wchar16* src, size_t n) {
  size_t i = 0;
  // The first unit is copied before n is tested, so dst needs room for one unit even when n is 0.
  // As in StrCopyN, a source that fills all n units leaves dst unterminated.
  do {
    dst[i] = src[i];
    if (src[i] == 0) break;
    ++i;
  } while (i < n);
  return dst;
}

char* StrAppend(char* dst, const char* src) {
  StrCopy(dst + StrLen(dst), src);
  return dst;
}

wchar16* StrAppendW(wchar16* dst, const wchar16* src) {
  StrCopyW(dst + StrLenW(dst), src);
  return dst;
}

char* StrFind(const char* s, int c) {
  // Narrowing to char lets a byte value of 128 or more match whether char is signed or not.
  char wanted = static_cast<char>(c);
  // Unlike strchr, a search for zero finds nothing rather than the terminator; StrFindAny and
  // ReplaceBadChars use this function as a set test.
  if (wanted == 0) return nullptr;
  for (; *s != 0; ++s)
    if (*s == wanted) return const_cast<char*>(s);
  return nullptr;
}

char* StrFindLast(const char* s, int c) {
  char wanted = static_cast<char>(c);
  if (wanted == 0) return nullptr;
  const char* found = nullptr;
  for (; *s != 0; ++s)
    if (*s == wanted) found = s;
  return const_cast<char*>(found);
}

wchar16* StrFindW(const wchar16* s, wchar16 c) {
  if (c == 0) return nullptr;
  for (; *s != 0; ++s)
    if (*s == c) return const_cast<wchar16*>(s);
  return nullptr;
}

wchar16* StrFindLastW(const wchar16* s, wchar16 c) {
  if (c == 0) return nullptr;
  const wchar16* found = nullptr;
  for (; *s != 0; ++s)
    if (*s == c) found = s;
  return const_cast<wchar16*>(found);
}

// The earliest match in s wins, whatever the order within set: "a*b?" searched for "?*" gives the
// '*'.
char* StrFindAny(const char* s, const char* set) {
  for (; *s != 0; ++s)
    if (StrFind(set, static_cast<unsigned char>(*s)) != nullptr) return const_cast<char*>(s);
  return nullptr;
}

wchar16* StrFindAnyW(const wchar16* s, const wchar16* set) {
  for (; *s != 0; ++s)
    if (StrFindW(set, *s) != nullptr) return const_cast<wchar16*>(s);
  return nullptr;
}

// Only 0 for equal and -1 for different; the result says nothing about order and cannot be used
// for sorting.
int StrEqual(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return -1;
    if (*a == 0) return 0;
  }
}

int StrEqualN(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return -1;
    if (a[i] == 0) return 0;
  }
  return 0;
}

int StrEqualW(const wchar16* a, const wchar16* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return -1;
    if (*a == 0) return 0;
  }
}

int MemEqual(const void* a, const void* b, size_t n) {
  // The length is tested first because memcmp must not be given null pointers, even for zero
  // bytes.
  return n == 0 || std::memcmp(a, b, n) == 0 ? 0 : -1;
}

void MemFill(void* dst, int value, size_t n) {
  if (n != 0) std::memset(dst, value, n);
}

void MemCopy(void* dst, const void* src, size_t n) {
  if (n != 0) std::memcpy(dst, src, n);
}

void MemMove(void* dst, const void* src, size_t n) {
  uint8_t* to = static_cast<uint8_t*>(dst);
  const uint8_t* from = static_cast<const uint8_t*>(src);
  // The direction is chosen so that overlapping bytes are read before they are overwritten. Moving
  // "abc" up by one must start with 'c'; starting with 'a' would spread it over the rest.
  if (to < from) {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  } else {
    for (size_t i = n; i > 0; --i) to[i - 1] = from[i - 1];
  }
}

void SecureWipe(void* dst, size_t n) {
  if (n == 0) return;
  std::memset(dst, 0, n);
#if defined(__GNUC__)
  // The empty statement claims to read the buffer, so the compiler must keep the stores above
  // even for a buffer that is freed or goes out of scope right after; the fill itself runs at
  // memory speed.
  __asm__ __volatile__("" : : "r"(dst) : "memory");
#else
  // Stores through a volatile pointer count as visible effects, so this second pass cannot be
  // dropped as the memset could.
  volatile uint8_t* p = static_cast<volatile uint8_t*>(dst);
  for (size_t i = 0; i < n; ++i) p[i] = 0;
#endif
}

// Reads digits up to the first other character: "12a" gives 12, and no digits at all give 0. There
// is no overflow check; the value wraps at 32 bits, so "4294967296" gives 0.
uint32_t ReadDecimal(const char* s) {
  uint32_t value = 0;
  for (; IsDigit(static_cast<unsigned char>(*s)); ++s) value = value * 10 + (*s - '0');
  return value;
}

uint32_t ReadDecimalW(const wchar16* s) {
  uint32_t value = 0;
  for (; *s >= '0' && *s <= '9'; ++s) value = value * 10 + (*s - '0');
  return value;
}

int FormatV(char* dst, size_t capacity, const char* format, va_list args) {
  if (capacity == 0) return 0;
  int wanted = std::vsnprintf(dst, capacity, format, args);
  dst[capacity - 1] = 0;
  if (wanted >= 0 && wanted < static_cast<int>(capacity)) return wanted;
  // Cut short: the result is what the buffer holds, not what a larger buffer would have held, and
  // it ends after a whole (UTF-8) character, not inside one.
  size_t length = StrLen(dst);
  size_t lead = length;  // one past the last byte that is no continuation byte
  while (lead > 0 && length - lead < 3 && (static_cast<unsigned char>(dst[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead > 0) {
    const unsigned char c = static_cast<unsigned char>(dst[lead - 1]);
    const size_t needed = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    if (needed > length - lead + 1) {
      length = lead - 1;
      dst[length] = 0;
    }
  }
  return static_cast<int>(length);
}

int Format(char* dst, size_t capacity, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int length = FormatV(dst, capacity, format, args);
  va_end(args);
  return length;
}

// Control characters are not plain, but 127 is, and so is the empty string.
bool IsPlainAscii(const char* s) {
  for (; *s != 0; ++s) {
    unsigned char c = static_cast<unsigned char>(*s);
    if (c < 32 || c > 127) return false;
  }
  return true;
}

bool IsPlainAsciiW(const wchar16* s) {
  for (; *s != 0; ++s)
    if (*s < 32 || *s > 127) return false;
  return true;
}

const wchar16* WideOrEmpty(const wchar16* s) {
  // One shared constant, so the result stays valid for the whole run and must not be freed.
  static const wchar16 empty[1] = {0};
  return s != nullptr ? s : empty;
}

// Low byte first, whatever the machine's own order: 0x20AC becomes AC 20. dst needs up to 2 *
// maxUnits bytes, and the terminator is written only if it falls within maxUnits.
uint8_t* WideToBytes(const wchar16* src, uint8_t* dst, size_t maxUnits) {
  for (size_t i = 0; i < maxUnits; ++i) {
    dst[2 * i] = static_cast<uint8_t>(src[i] & 0xFF);
    dst[2 * i + 1] = static_cast<uint8_t>(src[i] >> 8);
    if (src[i] == 0) break;
  }
  return dst;
}

wchar16* BytesToWide(const uint8_t* src, wchar16* dst, size_t maxUnits) {
  for (size_t i = 0; i < maxUnits; ++i) {
    dst[i] = static_cast<wchar16>(src[2 * i] + 256 * src[2 * i + 1]);
    if (dst[i] == 0) break;
  }
  return dst;
}

// Decoding ends at the first byte that cannot continue the text; what came before stays. Overlong
// forms and encoded surrogates pass as they are: names decoded here only ever reach the file
// system through the same checks as every other name.
void Utf8ToWide(const char* src, wchar16* dst, size_t capacityUnits) {
  if (capacityUnits == 0) return;
  const uint8_t* in = reinterpret_cast<const uint8_t*>(src);
  // One unit is held back for the terminator, which is written on every way out of the loop.
  size_t room = capacityUnits - 1;
  size_t out = 0;
  // The terminator fails this test, and the checks below stop at their first failure, so a
  // sequence cut short is never read past the end of src.
  auto continuation = [](uint8_t b) { return (b & 0xC0) == 0x80; };
  while (in[0] != 0) {
    uint32_t c = in[0];
    uint32_t code;
    size_t length;
    if (c < 0x80) {
      code = c;
      length = 1;
    } else if (c >= 0xC0 && c <= 0xDF) {
      if (!continuation(in[1])) break;
      // C3 A9 gives (3 << 6) | 0x29 = 0xE9.
      code = ((c & 0x1F) << 6) | (in[1] & 0x3F);
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      if (!continuation(in[1]) || !continuation(in[2])) break;
      code = ((c & 0x0F) << 12) | ((in[1] & 0x3F) << 6) | (in[2] & 0x3F);
      length = 3;
    } else if (c >= 0xF0 && c <= 0xF7) {
      if (!continuation(in[1]) || !continuation(in[2]) || !continuation(in[3])) break;
      code = ((c & 0x07) << 18) | ((in[1] & 0x3F) << 12) | ((in[2] & 0x3F) << 6) | (in[3] & 0x3F);
      length = 4;
    } else {
      break;
    }
    if (room == 0) break;
    --room;
    if (code <= 0xFFFF) {
      dst[out++] = static_cast<wchar16>(code);
    } else {
      // The first of the two units was already counted above. If none is left for the second,
      // decoding stops here, so half a surrogate pair is never written.
      if (room == 0 || code > 0x10FFFF) break;
      --room;
      // For 0x1F600, 0xF600 >> 10 is 0x3D, giving 0xD83D; the low ten bits are 0x200, giving
      // 0xDE00. The low half needs no subtraction because 0x10000 has its low ten bits clear.
      dst[out++] = static_cast<wchar16>(0xD800 + ((code - 0x10000) >> 10));
      dst[out++] = static_cast<wchar16>(0xDC00 + (code & 0x3FF));
    }
    in += length;
  }
  dst[out] = 0;
}
