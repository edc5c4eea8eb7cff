// Helpers shared by the files of the POSIX backend: UTF-8 codecs, the native form of a name pair
// and the conversion between file times and timespec values.
#pragma once

#include <ctime>

#include "platform/TimeRecord.h"
#include "platform/Types.h"

namespace posix {

// A native path: UTF-8, '/' separators. A 1023-unit UTF-16 name needs at most 3 bytes a unit.
constexpr size_t kNativeSize = 4096;

// Decodes one code point at `p` (before `end`) and advances `p`; malformed bytes give U+FFFD
// and advance by one byte, as the system converters of other platforms do.
uint32_t DecodeUtf8(const unsigned char*& p, const unsigned char* end);
// UTF-8 (terminated) to UTF-16; false when `dst` is too small.
bool Utf8ToUtf16(const char* src, wchar16* dst, size_t capacityUnits);
// UTF-16 (terminated) to UTF-8; lone surrogates become U+FFFD; false when `dst` is too small.
bool Utf16ToUtf8(const wchar16* src, char* dst, size_t capacityBytes);

// Upper case with ASCII and Latin-1 folding (and U+00FF to U+0178); enough for the names and
// extensions the engine compares.
uint32_t FoldCase(uint32_t code);

// The name pair in native form: the 16-bit name when it is non-empty, else the 8-bit one, with
// every '\' turned into '/'. False when the name does not fit.
bool NativeName(const char* name8, const wchar16* name16, char* out, size_t capacity);

FileTime FromTimespec(const struct timespec& t);
struct timespec ToTimespec(FileTime t);

}  // namespace posix
