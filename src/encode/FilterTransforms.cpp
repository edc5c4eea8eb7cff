#include "encode/FilterTransforms.h"

#include "encode/VmAssembler.h"
#include "unpack/LittleEndian.h"

namespace {

// What the unpacker makes of a stored address field at offset `o`.
uint32_t InverseE8(uint32_t a, uint32_t o) {
  if (a & 0x80000000u) return ((a + o) & 0x80000000u) ? a : a + 0x1000000;
  return a < 0x1000000 ? a - o : a;
}

}  // namespace

bool ForwardE8(uint8_t* data, uint32_t size, uint32_t fileOffset, bool withE9) {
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
      out[k++] = uint8_t(prev - data[j]);
      prev = data[j];
    }
  }
  return out;
}

void WriteFilterRecord(const FilterRecordFields& f, uint8_t& first, std::vector<uint8_t>& record) {
  BitWriter out;
  first = 0;
  if (f.sendNumber) {
    first |= 0x80;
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
  if (f.code != nullptr) {
    PutVmNumber(out, uint32_t(f.code->size()));
    for (uint8_t byte : *f.code) out.Put(byte, 8);
  }
  if (f.userData != nullptr) {
    first |= 0x08;
    PutVmNumber(out, uint32_t(f.userData->size()));
    for (uint8_t byte : *f.userData) out.Put(byte, 8);
  }
  out.AlignToByte();
  record = out.Bytes();
  uint32_t size = uint32_t(record.size());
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
