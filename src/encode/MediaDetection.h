// Finds pictures and sound by their file headers, for the RGB and Audio filters: uncompressed
// 24-bit BMP pictures and PCM WAV sound.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/FilterKinds.h"

struct MediaLayout {
  StandardFilterKind kind = kFilterNone;
  // The pixel or sample bytes, as file positions.
  uint64_t dataStart = 0;
  uint64_t dataEnd = 0;
  uint32_t stride = 0;    // RGB: bytes per row
  uint32_t channels = 0;  // Audio: bytes per sample frame
};

// `start` holds the first `size` bytes of a file; headers must lie within them.
MediaLayout DetectMediaLayout(const uint8_t* start, size_t size);
