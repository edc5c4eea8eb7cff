#include "encode/MediaDetection.h"

#include <cstring>

namespace {

uint32_t Get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Get32(const uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }

// Rows wider than this leave the RGB filter too few rows per block to predict from.
constexpr uint32_t kWidestRow = 0x8000;
// Sample frames wider than this are not sound the Audio filter knows.
constexpr uint32_t kWidestFrame = 32;

MediaLayout Bitmap(const uint8_t* start, size_t size) {
  MediaLayout layout;
  if (size < 54 || Get32(start + 14) < 40) return layout;
  const int32_t width = int32_t(Get32(start + 18));
  const int32_t height = int32_t(Get32(start + 22));
  // Only uncompressed three-byte pixels: the filter's three lanes are blue, green and red.
  if (Get16(start + 26) != 1 || Get16(start + 28) != 24 || Get32(start + 30) != 0) return layout;
  if (width <= 0 || width > int32_t(kWidestRow / 3) || height == 0) return layout;
  const uint32_t stride = (uint32_t(width) * 3 + 3) & ~3u;
  // The filter predicts a byte from the one a width term above it, and sees only bytes of the
  // same lane done: rows padded to a length that is no multiple of 3 would mix the lanes.
  if (stride % 3 != 0) return layout;
  const uint64_t rows = height < 0 ? 0ull - uint64_t(int64_t(height)) : uint64_t(height);
  layout.kind = kFilterRgb;
  layout.dataStart = Get32(start + 10);
  layout.dataEnd = layout.dataStart + rows * stride;
  layout.stride = stride;
  return layout;
}

MediaLayout Wave(const uint8_t* start, size_t size) {
  MediaLayout layout;
  uint32_t frame = 0;
  for (uint64_t pos = 12; pos + 8 <= size;) {
    const uint8_t* chunk = start + size_t(pos);
    const uint32_t length = Get32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0 && length >= 16 && pos + 24 <= size) {
      const uint32_t format = Get16(chunk + 8);
      const uint32_t bits = Get16(chunk + 22);
      // PCM, plain or in the extensible header; whole bytes per sample.
      if ((format == 1 || format == 0xFFFE) && bits % 8 == 0) frame = Get16(chunk + 20);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (frame == 0 || frame > kWidestFrame) return layout;
      layout.kind = kFilterAudio;
      layout.dataStart = pos + 8;
      layout.dataEnd = layout.dataStart + length;
      layout.channels = frame;
      return layout;
    }
    pos += 8 + uint64_t(length) + (length & 1);  // chunks keep even positions
  }
  return layout;
}

}  // namespace

MediaLayout DetectMediaLayout(const uint8_t* start, size_t size) {
  if (size >= 2 && start[0] == 'B' && start[1] == 'M') return Bitmap(start, size);
  if (size >= 12 && std::memcmp(start, "RIFF", 4) == 0 && std::memcmp(start + 8, "WAVE", 4) == 0) {
    return Wave(start, size);
  }
  return MediaLayout();
}
