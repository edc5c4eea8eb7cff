#include "archive/MarkerSearch.h"

#include <cstring>

namespace {

// The marker bytes each mixed with a mask that is read through a volatile, so the compiler can
// neither fold them into one constant nor place the plain marker in the binary: the module
// searches its own file, and a stray copy of the marker in its code would be found first.
constexpr uint8_t kMarkerMask = 0xA5;
const uint8_t kMaskedMarker[kMarkerSize] = {
    'Z' ^ kMarkerMask, 'e' ^ kMarkerMask, 'b' ^ kMarkerMask, '!' ^ kMarkerMask,
    0x1A ^ kMarkerMask, 0x07 ^ kMarkerMask, 0x00 ^ kMarkerMask,
};
volatile uint8_t markerMask = kMarkerMask;

}  // namespace

void GetArchiveMarker(uint8_t out[kMarkerSize]) {
  uint8_t mask = markerMask;
  for (size_t i = 0; i < kMarkerSize; ++i) out[i] = static_cast<uint8_t>(kMaskedMarker[i] ^ mask);
}

int64_t FindArchiveMarker(const uint8_t* data, size_t size) {
  if (size < kMarkerSize) return -1;
  uint8_t marker[kMarkerSize];
  GetArchiveMarker(marker);
  // Only positions whose 7 bytes all lie inside the data can match. The library's scan skips to
  // the next first byte; where first bytes come thick, a call per hit costs more than testing
  // bytes in place, so the search stays in a byte loop until a few positions pass without one.
  constexpr ptrdiff_t kQuietRun = 8;
  const uint8_t* const end = data + (size - kMarkerSize) + 1;
  const uint8_t* p = data;
  while (p < end) {
    const void* hit = std::memchr(p, marker[0], static_cast<size_t>(end - p));
    if (hit == nullptr) return -1;
    p = static_cast<const uint8_t*>(hit);
    const uint8_t* lastHit = p;
    for (; p < end && p - lastHit < kQuietRun; ++p) {
      if (p[0] != marker[0]) continue;
      lastHit = p;
      if (p[1] == marker[1] && std::memcmp(p + 2, marker + 2, kMarkerSize - 2) == 0) return p - data;
    }
  }
  return -1;
}
