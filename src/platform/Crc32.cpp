#include "platform/Crc32.h"

namespace {

// crcTables[0] is the classic byte table; crcTables[k][b] is the CRC of byte b followed by k zero
// bytes, which lets the main loop fold eight input bytes per step (slicing by eight). Extraction
// feeds every unpacked byte through here, so the byte-at-a-time loop would dominate stored copies.
uint32_t crcTables[8][256];

}  // namespace

void InitCrc32Table() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    crcTables[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i) {
    for (int k = 1; k < 8; ++k) {
      uint32_t prev = crcTables[k - 1][i];
      crcTables[k][i] = crcTables[0][prev & 0xFF] ^ (prev >> 8);
    }
  }
}

uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
  // Entry 1 of the last table is written last and is never zero, so it doubles as the
  // "tables ready" flag.
  if (crcTables[7][1] == 0) InitCrc32Table();
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (; size >= 8; size -= 8, bytes += 8) {
    uint32_t low = crc ^ (uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                          uint32_t(bytes[3]) << 24);
    crc = crcTables[7][low & 0xFF] ^ crcTables[6][(low >> 8) & 0xFF] ^
          crcTables[5][(low >> 16) & 0xFF] ^ crcTables[4][low >> 24] ^ crcTables[3][bytes[4]] ^
          crcTables[2][bytes[5]] ^ crcTables[1][bytes[6]] ^ crcTables[0][bytes[7]];
  }
  for (; size > 0; --size, ++bytes) crc = crcTables[0][(crc ^ *bytes) & 0xFF] ^ (crc >> 8);
  return crc;
}
