// Writes filter bytecode: instructions with register, immediate and memory operands, jumps to
// labels encoded in their shortest form, and an optional static-data block. The opcode numbers
// and the operand encoding are those the unpacker's program loader reads.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/FilterProgramFormat.h"

struct VmAsmOperand {
  VmOperandKind kind = VmOperandKind::kNone;
  int reg = -1;        // register, or the base register of a memory operand (-1: none)
  uint32_t value = 0;  // immediate, or memory displacement
  bool withBase = false;
};

class VmAssembler {
 public:
  using Operand = VmAsmOperand;
  static Operand R(int r) { return {VmOperandKind::kRegister, r, 0, false}; }
  static Operand Imm(uint32_t v) { return {VmOperandKind::kImmediate, -1, v, false}; }
  // [Rr], [Rr + base], [base]
  static Operand Mem(int r) { return {VmOperandKind::kMemory, r, 0, false}; }
  static Operand Mem(int r, uint32_t base) { return {VmOperandKind::kMemory, r, base, true}; }
  static Operand Abs(uint32_t base) { return {VmOperandKind::kMemory, -1, base, true}; }

  // An instruction; byte mode only where the opcode has it.
  void Op(VmOpcode opcode, Operand a = {}, Operand b = {}) { Add(opcode, false, a, b); }
  void OpB(VmOpcode opcode, Operand a = {}, Operand b = {}) { Add(opcode, true, a, b); }
  // A jump or call to a label (placed before or after).
  void Jump(VmOpcode opcode, int label);
  // A fresh label, and fixing it at the next instruction.
  int NewLabel();
  void Place(int label);
  void SetStaticData(std::vector<uint8_t> data) { staticData_ = std::move(data); }

  // The bytecode with its check byte, padded to a whole byte; `usedBits` receives the number of
  // bits before that padding.
  std::vector<uint8_t> Finish(uint32_t* usedBits = nullptr) const;

 private:
  struct Instruction {
    VmOpcode opcode;
    bool byteMode;
    Operand a, b;
    int label;  // jump target label, or -1
  };
  void Add(VmOpcode opcode, bool byteMode, Operand a, Operand b);

  std::vector<Instruction> code_;
  std::vector<int> labels_;  // instruction index of each label, -1 until placed
  std::vector<uint8_t> staticData_;
};

// Bits of the variable-length number, MSB first, as the unpacker's ReadVmNumber reads them.
void PutVmNumber(class BitWriter& out, uint32_t value);

// Pads bytecode of `usedBits` bits to `length` bytes and chooses the bits after the program,
// which it never reaches, so that the check byte holds and the CRC-32 of the whole is `crc`.
// The program must leave at least 32 bits free. False when no choice of those bits reaches the
// CRC.
bool FitBytecode(std::vector<uint8_t>& code, uint32_t usedBits, uint32_t length, uint32_t crc);
