#include "unpack/HuffmanTable.h"

void HuffmanTable::Build(const uint8_t* lengths, int count) {
  uint32_t lengthCount[16] = {};
  for (int i = 0; i < count; i++) lengthCount[lengths[i] & 15]++;
  lengthCount[0] = 0;
  for (int i = 0; i < count; i++) symbols[i] = 0;

  uint32_t code = 0;
  limits[0] = 0;
  firstIndex[0] = 0;
  for (int n = 1; n < 16; n++) {
    code = 2 * (code + lengthCount[n]);
    uint32_t limit = code << (15 - n);
    limits[n] = limit > 0xFFFF ? 0xFFFF : limit;
    firstIndex[n] = firstIndex[n - 1] + lengthCount[n - 1];
  }

  uint32_t next[16];
  for (int n = 0; n < 16; n++) next[n] = firstIndex[n];
  for (int i = 0; i < count; i++) {
    int n = lengths[i] & 15;
    if (n != 0) symbols[next[n]++] = uint32_t(i);
  }
  symbolCount = uint32_t(count);

  // Quick entries. For n <= kQuickBits, limits[n] is either a multiple of 2^(16 - kQuickBits)
  // (the shifted canonical code) or the cap 0xFFFF, which no cleared-low-bit value reaches.
  // So whether v < limits[n] is the same for every v sharing a prefix, and so are the code
  // length and, as limits[n - 1] is aligned the same way, the symbol index. A prefix whose
  // length exceeds kQuickBits keeps 0 and every longer prefix after it does too, since the
  // length never decreases with v.
  int n = 1;
  for (uint32_t prefix = 0; prefix < (1u << kQuickBits); prefix++) {
    uint32_t v = prefix << (16 - kQuickBits);
    while (n <= kQuickBits && v >= limits[n]) n++;
    if (n > kQuickBits) {
      for (; prefix < (1u << kQuickBits); prefix++) quick_[prefix] = 0;
      break;
    }
    uint32_t index = firstIndex[n] + ((v - limits[n - 1]) >> (16 - n));
    if (index >= symbolCount) index = 0;
    quick_[prefix] = uint16_t((symbols[index] << 4) | uint32_t(n));
  }
}

uint32_t HuffmanTable::Lookup(uint32_t peeked, int* length) const {
  uint32_t v = peeked & 0xFFFE;
  // A fixed search over the non-decreasing limits: the smallest n in 1..14 with v < limits[n],
  // or 15 when there is none.
  int n;
  if (v < limits[8]) {
    if (v < limits[4]) {
      if (v < limits[2])
        n = v < limits[1] ? 1 : 2;
      else
        n = v < limits[3] ? 3 : 4;
    } else {
      if (v < limits[6])
        n = v < limits[5] ? 5 : 6;
      else
        n = v < limits[7] ? 7 : 8;
    }
  } else {
    if (v < limits[12]) {
      if (v < limits[10])
        n = v < limits[9] ? 9 : 10;
      else
        n = v < limits[11] ? 11 : 12;
    } else {
      if (v < limits[14])
        n = v < limits[13] ? 13 : 14;
      else
        n = 15;
    }
  }
  *length = n;
  uint32_t index = firstIndex[n] + ((v - limits[n - 1]) >> (16 - n));
  if (index >= symbolCount) index = 0;
  return symbols[index];
}
