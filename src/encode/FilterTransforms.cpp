/*
 * Turns blocks into forms that the unpacker's filters undo, and serialises the record that asks
 * for the undoing. ForwardE8 rewrites branch targets in place and can fail; the delta, RGB and
 * audio transforms return a new buffer of the same size, holding prediction minus actual byte, one
 * channel after another. WriteFilterRecord builds the flag byte and the record body, which
 * PutLzFilterRecord then appends to the LZ bit stream, with the length where the flag byte calls
 * for it.
 */
#include "encode/FilterTransforms.h"

#include "codec/LittleEndian.h"
#include "encode/VmAssembler.h"

namespace {

// What the unpacker makes of a stored address field at offset `o`.
uint32_t InverseE8(uint32_t a, uint32_t o) {
  if (a & 0x80000000u) return ((a + o) & 0x80000000u) ? a : a + 0x1000000;
  return a < 0x1000000 ? a - o : a;
}

}  // namespace

// On false, earlier fields in `data` may already be rewritten, so the caller must keep the
// original.
bool ForwardE8(uint8_t* data, uint32_t size, uint32_t fileOffset, bool withE9) {
  // Shorter blocks would make size - 4 wrap.
  if (size <= 4) return true;
  const uint8_t second = withE9 ? 0xE9 : 0xE8;
  for (uint32_t pos = 0; pos < size - 4;) {
    uint8_t b = data[pos++];
    if (b != 0xE8 && b != second) continue;
    uint32_t o = pos + fileOffset;
    uint32_t v = Load32(data + pos);
    // The unpacker's map is one to one for offsets below 2^31; each candidate is checked, so
    // that a value without a preimage is noticed instead of decoding wrongly.
    uint32_t stored;
    // With o = 0x100, v = 0x10 is stored as 0x110; v = 0xFFFFF0 would reach 0x10000F0, which the
    // inverse leaves alone, so 0xFFFFFFF0 is stored; v = 0xFFFFFE00 stays as it is.
    if (InverseE8(v + o, o) == v) {
      stored = v + o;
    } else if (InverseE8(v - 0x1000000, o) == v) {
      stored = v - 0x1000000;
    } else if (InverseE8(v, o) == v) {
      stored = v;
    } else {
      return false;
    }
    Store32(data + pos, stored);
    pos += 4;
  }
  return true;
}

std::vector<uint8_t> ForwardDelta(const uint8_t* data, uint32_t size, uint32_t channels) {
  std::vector<uint8_t> out(size);
  uint32_t k = 0;
  for (uint32_t c = 0; c < channels && c < size; c++) {
    uint8_t prev = 0;
    for (uint32_t j = c; j < size; j += channels) {
      // With two channels, 10 20 13 22 becomes 246 253 236 254.
      out[k++] = uint8_t(prev - data[j]);
      prev = data[j];
    }
  }
  return out;
}

namespace {

inline int32_t Distance(int32_t v) { return v < 0 ? -v : v; }

}  // namespace

std::vector<uint8_t> ForwardRgb(const uint8_t* data, uint32_t size, uint32_t stride,
                                uint32_t redPosition) {
  std::vector<uint8_t> d(data, data + size);
  // Green is subtracted over the whole block first, because the predictor below works on these
  // differences.
  for (uint32_t i = redPosition; i + 2 < size; i += 3) {
    d[i] = uint8_t(d[i] - d[i + 1]);
    d[i + 2] = uint8_t(d[i + 2] - d[i + 1]);
  }
  std::vector<uint8_t> out(size);
  uint32_t k = 0;
  for (uint32_t c = 0; c < 3; c++) {
    int32_t prev = 0;
    for (uint32_t i = c; i < size; i += 3) {
      int32_t predicted = prev;
      // Wraps to a huge value in the first row, which u < size rejects.
      uint32_t u = i - stride;
      if (u >= 3 && u < size) {
        int32_t up = d[u], left = d[u - 3];
        int32_t pa = Distance(up - left), pb = Distance(prev - left),
                pc = Distance(prev + up - 2 * left);
        // Ties prefer prev, then up. With prev 10, up 20 and left 12 the distances are 8, 2 and 6,
        // so up is predicted.
        predicted = pa <= pb && pa <= pc ? prev : pb <= pc ? up : left;
      }
      out[k++] = uint8_t(predicted - d[i]);
      prev = d[i];
    }
  }
  return out;
}

// The weights adapt from bytes and residuals already coded, so a decoder can repeat each step.
std::vector<uint8_t> ForwardAudio(const uint8_t* data, uint32_t size, uint32_t channels) {
  std::vector<uint8_t> out(size);
  uint32_t k = 0;
  for (uint32_t c = 0; c < channels && c < size; c++) {
    uint32_t prevByte = 0, count = 0, e[7] = {};
    int32_t prevDelta = 0, d[4] = {}, coefficient[4] = {};  // index 0 unused
    for (uint64_t i = c; i < size; i += channels, count++) {
      d[3] = d[2];
      d[2] = prevDelta - d[1];
      d[1] = prevDelta;
      uint32_t predicted = 8 * prevByte;
      for (int j = 1; j <= 3; j++) predicted += uint32_t(coefficient[j]) * uint32_t(d[j]);
      // Weights count in eighths: prevByte 100, coefficient[1] 4 and d[1] 6 give (800 + 24) >> 3 =
      // 103.
      predicted = (predicted >> 3) & 0xFF;
      uint32_t p = data[i];
      uint32_t x = (predicted - p) & 0xFF;
      out[k++] = uint8_t(x);
      prevDelta = int32_t(int8_t(uint8_t(p - prevByte)));
      prevByte = p;
      int32_t dx = int32_t(int8_t(uint8_t(x))) * 8;
      e[0] += uint32_t(Distance(dx));
      for (int j = 1; j <= 3; j++) {
        // Odd entries total the error with weight j one lower, even ones with it one higher.
        e[2 * j - 1] += uint32_t(Distance(dx - d[j]));
        e[2 * j] += uint32_t(Distance(dx + d[j]));
      }
      // At count 0 the d terms are zero, so all sums tie and no weight changes.
      if ((count & 0x1F) != 0) continue;
      uint32_t best = 0;
      for (uint32_t m = 1; m < 7; m++) {
        if (e[m] < e[best]) best = m;
      }
      for (uint32_t& sum : e) sum = 0;
      if (best == 0) continue;
      int32_t& kj = coefficient[(best + 1) / 2];
      // Weights stay within -17 .. 16.
      if (best % 2 == 1 && kj >= -16) kj--;
      if (best % 2 == 0 && kj < 16) kj++;
    }
  }
  return out;
}

void WriteFilterRecord(const FilterRecordFields& f, uint8_t& first, std::vector<uint8_t>& record) {
  BitWriter out;
  first = 0;
  if (f.sendNumber) {
    first |= 0x80;
    // Zero means reset, hence the shift by one.
    PutVmNumber(out, f.resetFilters ? 0 : f.number + 1);
  }
  if (f.add258) first |= 0x40;
  PutVmNumber(out, f.offset);
  if (f.sendLength) {
    first |= 0x20;
    PutVmNumber(out, f.blockLength);
  }
  if (f.registers.mask != 0) {
    first |= 0x10;
    out.Put(f.registers.mask, 7);
    for (int k = 0; k < 7; k++) {
      if (f.registers.mask & (1u << k)) PutVmNumber(out, f.registers.values[k]);
    }
  }
  // No flag marks the code; Define attaches it when a kind gets its number.
  if (f.code != nullptr) {
    PutVmNumber(out, uint32_t(f.code->size()));
    for (uint8_t byte : *f.code) out.Put(byte, 8);
  }
  if (f.userData != nullptr) {
    first |= 0x08;
    PutVmNumber(out, uint32_t(f.userData->size()));
    for (uint8_t byte : *f.userData) out.Put(byte, 8);
  }
  // Bytes() leaves out pending bits.
  out.AlignToByte();
  record = out.Bytes();
  uint32_t size = uint32_t(record.size());
  // A 40-byte record gets code 6 and a length byte of 33.
  first |= size <= 6 ? uint8_t(size - 1) : size <= 262 ? 6 : 7;
}

void PutLzFilterRecord(BitWriter& out, uint8_t first, const std::vector<uint8_t>& record) {
  out.Put(first, 8);
  uint32_t size = uint32_t(record.size());
  if ((first & 7) == 6) {
    out.Put(size - 7, 8);
  } else if ((first & 7) == 7) {
    out.Put(size, 16);
  }
  for (uint8_t byte : record) out.Put(byte, 8);
}
