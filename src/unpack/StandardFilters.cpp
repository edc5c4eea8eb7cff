/*
 * Undoes the preprocessing that standard filters stand for, directly on the VM's memory.
 * RecognizeStandardFilter turns bytecode into a kind, and RunStandardFilter later maps that kind
 * and the registers to one transform. The E8 and Itanium transforms rewrite the block in place.
 * The others read it from offset 0, write their output right behind it at offset n, and record
 * that address in the VM's globals.
 */
#include "unpack/StandardFilters.h"

#include "codec/LittleEndian.h"
#include "platform/Crc32.h"
#include "unpack/FilterVm.h"

namespace {

bool recognitionEnabled = true;

// Negating in unsigned arithmetic keeps the lowest int32_t defined: it gives 0x80000000.
inline uint32_t Abs(int32_t v) { return v < 0 ? 0u - uint32_t(v) : uint32_t(v); }

void SetOutputAddress(uint8_t* mem, uint32_t address) {
  Store32(mem + kVmGlobalAddress + kVmGlobalBlockAddress, address);
}

// Turns absolute call targets back into relative ones. With fileOffset 0 and the marker at 0x100,
// the operand sits at 0x101, so a stored 0x1101 becomes 0x1000.
void RunE8(uint8_t* mem, uint32_t n, uint32_t fileOffset, bool withE9) {
  if (n >= kVmGlobalAddress || n <= 4) return;
  // E8 and E9 differ in the lowest bit only: one compare finds either.
  const uint8_t markerMask = withE9 ? 0xFE : 0xFF;
  // A marker needs its four operand bytes inside the block; the check for n <= 4 keeps this
  // subtraction from wrapping.
  const uint32_t limit = n - 4;
  for (uint32_t pos = 0; pos < limit;) {
    if ((mem[pos++] & markerMask) != 0xE8) continue;
    uint32_t offset = pos + fileOffset;
    uint32_t a = Load32(mem + pos);
    if (a & 0x80000000u) {
      // Negative values that reach zero or more once the offset is added move up by 16 MiB: -0x10
      // at offset 0x100 becomes 0xFFFFF0. Other values outside 0..0xFFFFFF stay as they are.
      if (((a + offset) & 0x80000000u) == 0) Store32(mem + pos, a + 0x1000000);
    } else if (a < 0x1000000) {
      Store32(mem + pos, a - offset);
    }
    // Skips the operand, so a marker value among its bytes is not taken for another instruction.
    pos += 4;
  }
}

void RunItanium(uint8_t* mem, uint32_t n, uint32_t fileOffset) {
  static const uint8_t kMasks[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};
  if (n >= kVmGlobalAddress || n <= 21) return;
  uint32_t f = fileOffset >> 4;
  // f is the bundle's file position in units of 16 and must advance even for skipped bundles. The
  // margin of 21 covers the four-byte access for slot 2, which reaches byte 18 of the bundle.
  for (uint32_t pos = 0; pos < n - 21; pos += 16, f++) {
    uint8_t* bundle = mem + pos;
    uint32_t t = bundle[0] & 0x1F;
    if (t < 16) continue;
    uint32_t mask = kMasks[t - 16];
    for (uint32_t slot = 0; slot < 3; slot++) {
      if (!(mask & (1u << slot))) continue;
      uint32_t start = slot * 41 + 5;
      if (GetBits(bundle, start + 37, 4) != 5) continue;
      uint32_t v = GetBits(bundle, start + 13, 20);
      SetBits(bundle, (v - f) & 0xFFFFF, start + 13, 20);
    }
  }
}

// Channel loops step with 64-bit positions, so that any channel count from the stream ends them
// inside the block instead of wrapping.
void RunDelta(uint8_t* mem, uint32_t n, uint32_t channels) {
  SetOutputAddress(mem, n);
  if (n >= kVmGlobalAddress / 2) return;
  uint32_t src = 0;
  // Input holds the channels one after another, output interleaves them. With n = 4 and two
  // channels, FF FF FE FE becomes 01 02 02 04.
  for (uint32_t c = 0; c < channels && c < n; c++) {
    uint8_t prev = 0;
    for (uint64_t dst = uint64_t(n) + c; dst < 2ull * n; dst += channels) {
      prev = uint8_t(prev - mem[src++]);
      mem[dst] = prev;
    }
  }
}

void RunRgb(uint8_t* mem, uint32_t n, uint32_t widthParam, uint32_t redPos) {
  SetOutputAddress(mem, n);
  if (n >= kVmGlobalAddress / 2) return;
  uint8_t* d = mem + n;
  const uint32_t w = widthParam - 3;
  uint32_t src = 0;
  for (uint32_t c = 0; c < 3; c++) {
    uint32_t prev = 0;
    for (uint32_t i = c; i < n; i += 3) {
      uint32_t predicted = prev;
      uint32_t u = i - w;
      // Only rows above inside the block predict; a width from the stream that points
      // elsewhere falls back to the left neighbour.
      if (u >= 3 && u < n) {
        // Despite its name, `left` is the byte above and to the left; `prev` is the left
        // neighbour. The closest of the three to prev + up - left predicts, ties going to prev,
        // then up. For 10, 20 and 12 the distances are 8, 2 and 6, so up wins.
        int32_t up = d[u], left = d[u - 3];
        int32_t pa = int32_t(Abs(up - left));
        int32_t pb = int32_t(Abs(int32_t(prev) - left));
        int32_t pc = int32_t(Abs(int32_t(prev) + up - 2 * left));
        if (pa <= pb && pa <= pc) {
          predicted = prev;
        } else if (pb <= pc) {
          predicted = uint32_t(up);
        } else {
          predicted = uint32_t(left);
        }
      }
      prev = (predicted - mem[src++]) & 0xFF;
      d[i] = uint8_t(prev);
    }
  }
  if (n < 3) return;
  // Adds the middle byte back to both neighbours only after all three planes are done, because
  // prediction works on the values before this step.
  for (uint32_t i = redPos; i < n - 2; i += 3) {
    uint8_t g = d[i + 1];
    d[i] = uint8_t(d[i] + g);
    d[i + 2] = uint8_t(d[i + 2] + g);
  }
}

void RunAudio(uint8_t* mem, uint32_t n, uint32_t channels) {
  SetOutputAddress(mem, n);
  if (n >= kVmGlobalAddress / 2) return;
  uint8_t* d = mem + n;
  uint32_t src = 0;
  for (uint32_t c = 0; c < channels && c < n; c++) {
    uint32_t prevByte = 0;
    int32_t prevDelta = 0, d1 = 0, d2 = 0, d3 = 0, k1 = 0, k2 = 0, k3 = 0;
    uint32_t e[7] = {};
    uint32_t count = 0;
    for (uint64_t i = c; i < n; i += channels, count++) {
      d3 = d2;
      d2 = prevDelta - d1;
      d1 = prevDelta;
      // The weights k1..k3 count in eighths, hence 8 * prevByte and the later shift by 3.
      uint32_t predicted = 8 * prevByte + uint32_t(k1) * uint32_t(d1) + uint32_t(k2) * uint32_t(d2) +
                           uint32_t(k3) * uint32_t(d3);
      predicted = (predicted >> 3) & 0xFF;
      uint32_t x = mem[src++];
      uint32_t p = (predicted - x) & 0xFF;
      d[i] = uint8_t(p);
      prevDelta = int32_t(int8_t(uint8_t(p - prevByte)));
      prevByte = p;
      int32_t dx = int32_t(int8_t(uint8_t(x))) * 8;
      // e[0] sums the error with the present weights, the other entries what it would be with one
      // weight a step lower or higher.
      e[0] += Abs(dx);
      e[1] += Abs(dx - d1);
      e[2] += Abs(dx + d1);
      e[3] += Abs(dx - d2);
      e[4] += Abs(dx + d2);
      e[5] += Abs(dx - d3);
      e[6] += Abs(dx + d3);
      // Every 32 samples the cheapest choice adjusts one weight, within -17..16. At count 0 all
      // deltas are zero, so the sums tie and nothing changes.
      if ((count & 0x1F) == 0) {
        uint32_t best = 0;
        for (uint32_t k = 1; k < 7; k++) {
          if (e[k] < e[best]) best = k;
        }
        for (uint32_t& sum : e) sum = 0;
        switch (best) {
          case 1: if (k1 >= -16) k1--; break;
          case 2: if (k1 < 16) k1++; break;
          case 3: if (k2 >= -16) k2--; break;
          case 4: if (k2 < 16) k2++; break;
          case 5: if (k3 >= -16) k3--; break;
          case 6: if (k3 < 16) k3++; break;
          default: break;
        }
      }
    }
  }
}

// Byte 2 is an escape: 02 02 gives 02, and 02 61 gives 41.
void RunCaseEscape(uint8_t* mem, uint32_t n) {
  if (n >= kVmGlobalAddress / 2) return;
  uint32_t src = 0, dst = n;
  while (src < n) {
    uint8_t b = mem[src++];
    if (b == 2) {
      b = mem[src++];
      if (b != 2) b = uint8_t(b - 32);
    }
    mem[dst++] = b;
  }
  // Escapes shrink the output, so its length must be reported too.
  Store32(mem + kVmGlobalAddress + kVmGlobalBlockLength, dst - n);
  SetOutputAddress(mem, n);
}

}  // namespace

int RecognizeStandardFilter(const uint8_t* code, uint32_t length) {
  if (!recognitionEnabled) return kFilterNone;
  uint32_t crc = ~Crc32(0xFFFFFFFFu, code, length);
  for (const StandardFilterSignature& s : kStandardFilters) {
    if (s.crc == crc && s.length == length) return s.kind;
  }
  return kFilterNone;
}

void SetStandardFilterRecognition(bool enabled) { recognitionEnabled = enabled; }

void RunStandardFilter(int kind, FilterVm& vm) {
  uint8_t* mem = vm.Memory();
  const uint32_t* r = vm.reg;
  switch (kind) {
    case kFilterE8:
      RunE8(mem, r[4], r[6], false);
      break;
    case kFilterE8E9:
      RunE8(mem, r[4], r[6], true);
      break;
    case kFilterItanium:
      RunItanium(mem, r[4], r[6]);
      break;
    case kFilterDelta:
      RunDelta(mem, r[4], r[0]);
      break;
    case kFilterRgb:
      RunRgb(mem, r[4], r[0], r[1]);
      break;
    case kFilterAudio:
      RunAudio(mem, r[4], r[0]);
      break;
    case kFilterCaseEscape:
      RunCaseEscape(mem, r[4]);
      break;
    default:
      break;
  }
}

// Loads four bytes whatever the count; a shift of up to 7 leaves room for 25 bits.
uint32_t GetBits(const uint8_t* data, uint32_t bitPos, uint32_t count) {
  return (Load32(data + (bitPos >> 3)) >> (bitPos & 7)) & ((1u << count) - 1);
}

// `value` must fit in `count` bits, since excess bits would spill into the neighbouring field.
void SetBits(uint8_t* data, uint32_t value, uint32_t bitPos, uint32_t count) {
  uint32_t shift = bitPos & 7;
  uint32_t mask = ((1u << count) - 1) << shift;
  uint32_t shifted = value << shift;
  uint8_t* p = data + (bitPos >> 3);
  for (int k = 0; k < 4; k++) {
    p[k] = uint8_t((p[k] & ~(mask >> (8 * k))) | (shifted >> (8 * k)));
  }
}
