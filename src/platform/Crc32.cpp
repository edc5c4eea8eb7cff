#include "platform/Crc32.h"

namespace {

uint32_t crcTable[256];

}  // namespace

void InitCrc32Table() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    crcTable[i] = c;
  }
}

uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
  // Entry 1 is never zero once built, so it doubles as the "table ready" flag.
  if (crcTable[1] == 0) InitCrc32Table();
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) crc = crcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}
