// The filter programs an archive carries, as the maker writes them and the unpacker runs them:
// the machine's memory layout with its global area, the opcodes, and what each opcode takes.
#pragma once

#include "platform/Types.h"

// VM memory: 256 KiB addressed modulo its size, plus spare bytes so that a 32-bit access at the
// last addresses stays inside the allocation.
constexpr uint32_t kVmMemorySize = 0x40000;
constexpr uint32_t kVmAddressMask = kVmMemorySize - 1;
constexpr uint32_t kVmSpareBytes = 4;
constexpr uint32_t kVmGlobalAddress = 0x3C000;
constexpr uint32_t kVmGlobalSize = 0x2000;
// Global-area offsets.
constexpr uint32_t kVmGlobalBlockLength = 0x1C;
constexpr uint32_t kVmGlobalBlockAddress = 0x20;
constexpr uint32_t kVmGlobalWrittenLow = 0x24;
constexpr uint32_t kVmGlobalWrittenHigh = 0x28;
constexpr uint32_t kVmGlobalExecCount = 0x2C;
constexpr uint32_t kVmFixedGlobalSize = 0x40;

enum VmOpcode : uint8_t {
  kVmMov, kVmCmp, kVmAdd, kVmSub, kVmJz, kVmJnz, kVmInc, kVmDec,
  kVmJmp, kVmXor, kVmAnd, kVmOr, kVmTest, kVmJs, kVmJns, kVmJb,
  kVmJbe, kVmJa, kVmJae, kVmPush, kVmPop, kVmCall, kVmRet, kVmNot,
  kVmShl, kVmShr, kVmSar, kVmNeg, kVmPusha, kVmPopa, kVmPushf, kVmPopf,
  kVmMovzx, kVmMovsx, kVmXchg, kVmMul, kVmDiv, kVmAdc, kVmSbb, kVmNop,
  kVmStandard,
  kVmOpcodeCount
};

// Operand count, whether the opcode carries a byte-mode bit, and whether its one operand is an
// instruction index (jumps and calls).
struct VmOpcodeInfo {
  uint8_t operands;
  bool byteMode;
  bool transfer;
};
extern const VmOpcodeInfo kVmOpcodeInfo[kVmOpcodeCount];

// What an operand names: a register, an immediate value, or memory at a register plus a base.
enum class VmOperandKind : uint8_t { kNone, kRegister, kImmediate, kMemory };
