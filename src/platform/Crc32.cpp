// CRC-32 on the portable table path, and the choice of the folding path.
#include "platform/Crc32.h"

#include "platform/Crc32Backend.h"

namespace {

// crcTables[0] is the classic byte table; crcTables[k][b] is the CRC of byte b followed by k zero
// bytes, which lets the main loop fold sixteen input bytes per step (slicing by sixteen).
// Extraction feeds every unpacked byte through here, so the byte-at-a-time loop would dominate
// stored copies.
uint32_t crcTables[16][256];
Crc32Path g_path = Crc32Path::kAuto;

inline uint32_t LoadWord(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t Crc32Portable(uint32_t crc, const uint8_t* bytes, size_t size) {
  const uint32_t(*t)[256] = crcTables;
  for (; size >= 16; size -= 16, bytes += 16) {
    uint32_t a = crc ^ LoadWord(bytes);
    uint32_t b = LoadWord(bytes + 4);
    uint32_t c = LoadWord(bytes + 8);
    uint32_t d = LoadWord(bytes + 12);
    crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
          t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
          t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
          t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
  }
  for (; size > 0; --size, ++bytes) crc = t[0][(crc ^ *bytes) & 0xFF] ^ (crc >> 8);
  return crc;
}

bool FoldingSelected() { return g_path != Crc32Path::kPortable && Crc32FoldingAvailable(); }

#if !defined(__OPTIMIZE_SIZE__)
// Below this the wide registers' set-up and final fold cost more than they save.
constexpr size_t kWideFoldingMinimum = 512;

bool WideFoldingSelected() {
  return (g_path == Crc32Path::kAuto || g_path == Crc32Path::kWideFolding) &&
         Crc32WideFoldingAvailable();
}
#endif

}  // namespace

void InitCrc32Table() {
  if (crcTables[15][1] != 0) return;
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    crcTables[0][i] = c;
  }
  // Table 15 last: its entry 1 is the "built" mark.
  for (int k = 1; k < 16; ++k) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t prev = crcTables[k - 1][i];
      crcTables[k][i] = crcTables[0][prev & 0xFF] ^ (prev >> 8);
    }
  }
  FoldingSelected();  // settles the cpuid checks before any thread asks
#if !defined(__OPTIMIZE_SIZE__)
  Crc32WideFoldingAvailable();
#endif
}

uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
  // Entry 1 of the last table is written last and is never zero, so it doubles as the
  // "tables ready" flag.
  if (crcTables[15][1] == 0) InitCrc32Table();
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
#if !defined(__OPTIMIZE_SIZE__)
  if (size >= kWideFoldingMinimum && WideFoldingSelected()) {
    size_t folded = size & ~size_t{255};
    crc = Crc32WideFolding(crc, bytes, folded);
    bytes += folded;
    size -= folded;
  }
#endif
  if (size >= 64 && FoldingSelected()) {
    size_t folded = size & ~size_t{15};
    crc = Crc32Folding(crc, bytes, folded);
    bytes += folded;
    size -= folded;
  }
  return Crc32Portable(crc, bytes, size);
}

bool ForceCrc32Path(Crc32Path path) {
  if (path == Crc32Path::kFolding && !Crc32FoldingAvailable()) return false;
  if (path == Crc32Path::kWideFolding && !Crc32WideFoldingAvailable()) return false;
  g_path = path;
  return true;
}
