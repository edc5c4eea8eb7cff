#include "encode/VmAssembler.h"

#include <cassert>

#include "encode/BitWriter.h"
#include "platform/Crc32.h"

void PutVmNumber(BitWriter& out, uint32_t value) {
  if (value < 16) {
    out.Put(value, 6);
  } else if (value < 256) {
    out.Put(1, 2);
    out.Put(value, 8);
  } else if (value >= 0xFFFFFF00u) {
    out.Put(1, 2);
    out.Put(0, 4);
    out.Put(value & 0xFF, 8);
  } else if (value < 0x10000) {
    out.Put(2, 2);
    out.Put(value, 16);
  } else {
    out.Put(3, 2);
    out.Put(value >> 16, 16);
    out.Put(value & 0xFFFF, 16);
  }
}

namespace {

void PutOperand(BitWriter& out, const VmAssembler::Operand& op, bool byteMode) {
  switch (op.kind) {
    case VmOperandKind::kRegister:
      out.Put(8 | uint32_t(op.reg), 4);
      break;
    case VmOperandKind::kImmediate:
      out.Put(0, 2);
      if (byteMode) {
        out.Put(op.value & 0xFF, 8);
      } else {
        PutVmNumber(out, op.value);
      }
      break;
    case VmOperandKind::kMemory:
      if (op.reg >= 0 && !op.withBase) {
        out.Put(0x10 | uint32_t(op.reg), 6);  // 01 0 rrr
      } else if (op.reg >= 0) {
        out.Put(0x30 | uint32_t(op.reg), 7);  // 01 1 0 rrr
        PutVmNumber(out, op.value);
      } else {
        out.Put(7, 4);  // 01 1 1
        PutVmNumber(out, op.value);
      }
      break;
    case VmOperandKind::kNone:
      break;
  }
}

// The immediate that makes the loader land on `target` from `index`, the shortest available.
uint32_t JumpImmediate(int index, int target) {
  int step = target - index;
  if (step >= 0 && step <= 7) return uint32_t(step);
  if (step >= -8 && step <= -1) return uint32_t(step + 16);
  if (step >= 8 && step <= 127) return uint32_t(step + 8);
  if (step >= -128 && step <= -9) return uint32_t(step + 264);
  return uint32_t(target) + 256;
}

}  // namespace

void VmAssembler::Add(VmOpcode opcode, bool byteMode, Operand a, Operand b) {
  assert(!byteMode || kVmOpcodeInfo[opcode].byteMode);
  code_.push_back({opcode, byteMode, a, b, -1});
}

void VmAssembler::Jump(VmOpcode opcode, int label) {
  code_.push_back({opcode, false, Imm(0), {}, label});
}

int VmAssembler::NewLabel() {
  labels_.push_back(-1);
  return int(labels_.size()) - 1;
}

void VmAssembler::Place(int label) { labels_[size_t(label)] = int(code_.size()); }

std::vector<uint8_t> VmAssembler::Finish(uint32_t* usedBits) const {
  BitWriter out;
  out.Put(0, 8);  // the check byte, set below
  if (staticData_.empty()) {
    out.Put(0, 1);
  } else {
    out.Put(1, 1);
    PutVmNumber(out, uint32_t(staticData_.size()) - 1);
    for (uint8_t byte : staticData_) out.Put(byte, 8);
  }
  for (size_t i = 0; i < code_.size(); i++) {
    const Instruction& in = code_[i];
    if (in.opcode < 8) {
      out.Put(in.opcode, 4);
    } else {
      out.Put(in.opcode + 24u, 6);
    }
    const VmOpcodeInfo& info = kVmOpcodeInfo[in.opcode];
    if (info.byteMode) out.Put(in.byteMode ? 1 : 0, 1);
    Operand a = in.a;
    if (in.label >= 0) {
      int target = labels_[size_t(in.label)];
      assert(target >= 0);
      a.value = JumpImmediate(int(i), target);
    }
    if (info.operands >= 1) PutOperand(out, a, in.byteMode);
    if (info.operands == 2) PutOperand(out, in.b, in.byteMode);
  }
  if (usedBits != nullptr) *usedBits = uint32_t(out.BitCount());
  out.AlignToByte();
  std::vector<uint8_t> bytes = out.Bytes();
  uint8_t check = 0;
  for (size_t i = 1; i < bytes.size(); i++) check ^= bytes[i];
  bytes[0] = check;
  return bytes;
}

namespace {

uint32_t CrcWithCheck(std::vector<uint8_t>& code) {
  uint8_t check = 0;
  for (size_t i = 1; i < code.size(); i++) check ^= code[i];
  code[0] = check;
  return ~Crc32(0xFFFFFFFFu, code.data(), code.size());
}

}  // namespace

bool FitBytecode(std::vector<uint8_t>& code, uint32_t usedBits, uint32_t length, uint32_t crc) {
  // Every bit after the program is free; with the check byte recomputed, the CRC is an affine
  // function of those bits, so a linear system over GF(2) gives them. The last (up to) 56 free
  // bits are used; 32 can fall short, because the check byte makes the system singular now and
  // then, and the few bits the program leaves in its last byte usually make up for that.
  if (usedBits + 32 > length * 8) return false;
  const uint32_t totalBits = length * 8;
  const uint32_t unknowns = totalBits - usedBits < 56 ? totalBits - usedBits : 56;
  code.resize(length, 0);
  // Bit j counts from the last bit of the code backwards; bytes are read most significant bit
  // first, so bit j is bit (j % 8) of byte length - 1 - j / 8.
  auto flip = [&](uint32_t j) { code[length - 1 - j / 8] ^= uint8_t(1u << (j % 8)); };
  const uint32_t base = CrcWithCheck(code);
  uint32_t columns[56];
  for (uint32_t j = 0; j < unknowns; j++) {
    flip(j);
    columns[j] = CrcWithCheck(code) ^ base;
    flip(j);
  }
  // Gaussian elimination on the augmented rows: one row per CRC bit, the unknowns in the low
  // bits and the wanted change in bit 63.
  uint64_t rows[32];
  const uint32_t want = crc ^ base;
  for (uint32_t bit = 0; bit < 32; bit++) {
    uint64_t row = 0;
    for (uint32_t j = 0; j < unknowns; j++) row |= uint64_t((columns[j] >> bit) & 1) << j;
    row |= uint64_t((want >> bit) & 1) << 63;
    rows[bit] = row;
  }
  int pivotOf[32];
  uint32_t rank = 0;
  for (uint32_t j = 0; j < unknowns && rank < 32; j++) {
    uint32_t found = rank;
    while (found < 32 && !((rows[found] >> j) & 1)) found++;
    if (found == 32) continue;
    uint64_t swap = rows[found];
    rows[found] = rows[rank];
    rows[rank] = swap;
    for (uint32_t r = 0; r < 32; r++) {
      if (r != rank && ((rows[r] >> j) & 1)) rows[r] ^= rows[rank];
    }
    pivotOf[rank] = int(j);
    rank++;
  }
  for (uint32_t r = rank; r < 32; r++) {
    if (rows[r] >> 63) return false;
  }
  for (uint32_t r = 0; r < rank; r++) {
    if (rows[r] >> 63) flip(uint32_t(pivotOf[r]));
  }
  return CrcWithCheck(code) == crc;
}
