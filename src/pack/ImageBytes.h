// Little-endian fields of Windows image formats (executables, resources, icons, bitmaps), read
// with a bound and appended to byte vectors.
#pragma once

#include <vector>

#include "platform/Types.h"

// The field at `at` of `size` bytes, or 0 when it does not lie wholly inside.
inline uint32_t Field16(const uint8_t* data, size_t size, size_t at) {
  return at <= size && size - at >= 2 ? uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 : 0;
}
inline uint32_t Field32(const uint8_t* data, size_t size, size_t at) {
  return at <= size && size - at >= 4 ? Field16(data, size, at) | Field16(data, size, at + 2) << 16 : 0;
}

inline void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(uint8_t(value));
  out.push_back(uint8_t(value >> 8));
}
inline void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}
inline void Store16At(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  out[at] = uint8_t(value);
  out[at + 1] = uint8_t(value >> 8);
}
inline void Store32At(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  Store16At(out, at, value & 0xFFFF);
  Store16At(out, at + 2, value >> 16);
}
inline void PadTo(std::vector<uint8_t>& out, size_t alignment) {
  while (out.size() % alignment != 0) out.push_back(0);
}
inline uint32_t AlignUp(uint32_t value, uint32_t alignment) {
  return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}
