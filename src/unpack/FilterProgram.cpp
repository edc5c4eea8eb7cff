// Reading filter bytecode into instructions.
#include "unpack/FilterProgram.h"

#include <cstring>

#include "unpack/FilterVm.h"
#include "unpack/StandardFilters.h"

uint32_t ReadVmNumber(BitCursor& bits) {
  uint32_t data = bits.Peek16();
  switch (data & 0xC000) {
    case 0:
      bits.Skip(6);
      return (data >> 10) & 0xF;
    case 0x4000:
      if ((data & 0x3C00) == 0) {
        bits.Skip(14);
        return 0xFFFFFF00u | ((data >> 2) & 0xFF);
      }
      bits.Skip(10);
      return (data >> 6) & 0xFF;
    case 0x8000: {
      bits.Skip(2);
      uint32_t value = bits.Peek16();
      bits.Skip(16);
      return value;
    }
    default: {
      bits.Skip(2);
      uint32_t value = bits.Peek16() << 16;
      bits.Skip(16);
      value |= bits.Peek16();
      bits.Skip(16);
      return value;
    }
  }
}

namespace {

// How far past the code a last, truncated instruction can read: an opcode, a byte-mode bit and
// two memory operands with 34-bit displacements, plus the four bytes a peek loads.
constexpr uint32_t kCodeSlack = 16;

void ReadOperand(BitCursor& bits, bool byteMode, uint32_t* registers, uint32_t* zero,
                 VmOperand& op) {
  uint32_t data = bits.Peek16();
  if (data & 0x8000) {
    op.kind = VmOperandKind::kRegister;
    op.value = (data >> 12) & 7;
    op.storage = registers + op.value;
    bits.Skip(4);
  } else if ((data & 0xC000) == 0) {
    op.kind = VmOperandKind::kImmediate;
    if (byteMode) {
      op.value = (data >> 6) & 0xFF;
      bits.Skip(10);
    } else {
      bits.Skip(2);
      op.value = ReadVmNumber(bits);
    }
  } else {
    op.kind = VmOperandKind::kMemory;
    if ((data & 0x2000) == 0) {
      op.value = (data >> 10) & 7;
      op.storage = registers + op.value;
      bits.Skip(6);
    } else if ((data & 0x1000) == 0) {
      op.value = (data >> 9) & 7;
      op.storage = registers + op.value;
      bits.Skip(7);
      op.base = ReadVmNumber(bits);
    } else {
      op.storage = zero;
      bits.Skip(4);
      op.base = ReadVmNumber(bits);
    }
  }
}

}  // namespace

void ResolveOperand(VmOperand& op, uint8_t* memory) {
  if (op.kind == VmOperandKind::kMemory) {
    op.data = memory;
    op.mask = kVmAddressMask;
  } else {
    if (op.storage == nullptr) op.storage = &op.value;
    op.data = reinterpret_cast<uint8_t*>(op.storage);
    op.base = 0;
    op.mask = 0;
  }
}

namespace {

// Relative jump immediates below 256 count from the jumping instruction.
uint32_t JumpTarget(uint32_t immediate, uint32_t index) {
  if (immediate >= 256) return immediate - 256;
  int32_t step;
  if (immediate < 8) {
    step = int32_t(immediate);
  } else if (immediate < 16) {
    step = int32_t(immediate) - 16;
  } else if (immediate < 136) {
    step = int32_t(immediate) - 8;
  } else {
    step = int32_t(immediate) - 264;
  }
  return index + uint32_t(step);
}

}  // namespace

void FilterVm::LoadProgram(const uint8_t* code, uint32_t size, FilterProgram& program) {
  program.code.Clear();
  program.staticData.Clear();
  uint8_t check = 0;
  for (uint32_t i = 1; i < size; i++) check ^= code[i];
  if (size > 0 && check == code[0]) {
    if (int kind = RecognizeStandardFilter(code, size)) {
      VmInstruction standard;
      standard.opcode = kVmStandard;
      standard.op1.kind = VmOperandKind::kImmediate;
      standard.op1.value = uint32_t(kind);
      program.code.Push(standard);
    } else {
      // A zero-padded copy: the last instruction may be cut off, and its missing bits read as
      // zeros instead of whatever follows the code in memory.
      uint8_t* padded = static_cast<uint8_t*>(Alloc(size + kCodeSlack));
      if (padded == nullptr) RaiseOutOfMemory();
      std::memcpy(padded, code, size);
      std::memset(padded + size, 0, kCodeSlack);
      BitCursor bits;
      bits.buffer = padded;
      bits.bytePos = 1;
      const int32_t end = int32_t(size);
      if (bits.ReadBits(1)) {
        uint32_t count = ReadVmNumber(bits) + 1;
        for (uint32_t i = 0; i < count && bits.bytePos < end; i++) {
          program.staticData.Push(uint8_t(bits.ReadBits(8)));
        }
      }
      while (bits.bytePos < end) {
        VmInstruction instruction;
        uint32_t data = bits.Peek16();
        if (data & 0x8000) {
          instruction.opcode = uint8_t((data >> 10) - 24);
          bits.Skip(6);
        } else {
          instruction.opcode = uint8_t(data >> 12);
          bits.Skip(4);
        }
        const VmOpcodeInfo& info = kVmOpcodeInfo[instruction.opcode];
        if (info.byteMode) instruction.byteMode = bits.ReadBits(1) != 0;
        if (info.operands >= 1) {
          ReadOperand(bits, instruction.byteMode, reg, &zero_, instruction.op1);
        }
        if (info.operands == 2) {
          ReadOperand(bits, instruction.byteMode, reg, &zero_, instruction.op2);
        }
        if (info.transfer && instruction.op1.kind == VmOperandKind::kImmediate) {
          instruction.op1.value =
              JumpTarget(instruction.op1.value, uint32_t(program.code.Size()));
        }
        program.code.Push(instruction);
      }
      Free(padded);
    }
  }
  program.code.Push(VmInstruction());  // the final RET ends every program that runs off its end
  // Only now that the array no longer moves can immediates point at their own value.
  for (size_t i = 0; i < program.code.Size(); i++) {
    ResolveOperand(program.code[i].op1, Memory());
    ResolveOperand(program.code[i].op2, Memory());
  }
}
