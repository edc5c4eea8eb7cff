#include "pack/ModuleCheck.h"

namespace {

constexpr size_t kPeOffsetField = 0x3C;

// Compares `ascii` with the UTF-16LE text at `at` (bounded by `end`).
bool MatchesUtf16(const uint8_t* at, const uint8_t* end, const char* ascii) {
  for (; *ascii != 0; ++ascii, at += 2) {
    if (end - at < 2 || at[0] != static_cast<uint8_t>(*ascii) || at[1] != 0) return false;
  }
  return true;
}

size_t Utf16Length(const char* ascii) {
  size_t n = 0;
  while (ascii[n] != 0) ++n;
  return 2 * n;
}

// The version resource keeps each string as its key, a UTF-16 zero, padding to four bytes, then
// its value: the value must follow its own key, not merely appear somewhere in the image.
bool HasVersionString(const uint8_t* image, size_t size, const char* key, const char* value) {
  const uint8_t* end = image + size;
  const size_t keyBytes = Utf16Length(key) + 2;
  for (size_t at = 0; at + keyBytes <= size; at += 2) {
    const uint8_t* p = image + at;
    if (!MatchesUtf16(p, end, key) || p[keyBytes - 2] != 0 || p[keyBytes - 1] != 0) continue;
    size_t valueAt = (at + keyBytes + 3) & ~size_t{3};
    if (valueAt < size && MatchesUtf16(image + valueAt, end, value)) return true;
  }
  return false;
}

}  // namespace

bool IsSelfExtractingModule(const uint8_t* image, size_t size) {
  if (size < kPeOffsetField + 4 || image[0] != 'M' || image[1] != 'Z') return false;
  const uint32_t peOffset = uint32_t(image[kPeOffsetField]) | uint32_t(image[kPeOffsetField + 1]) << 8 |
                            uint32_t(image[kPeOffsetField + 2]) << 16 |
                            uint32_t(image[kPeOffsetField + 3]) << 24;
  if (peOffset > size - 4) return false;
  const uint8_t* pe = image + peOffset;
  if (pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) return false;
  return HasVersionString(image, size, "OriginalFilename", "zebsfx.exe");
}
