// The interpreter. Operands were resolved to storage cells when the program was loaded; here
// each instruction only reads and writes those cells or VM memory.
#include "unpack/FilterVm.h"

#include <cstring>

#include "unpack/StandardFilters.h"

namespace {

constexpr uint32_t kFlagC = 1;
constexpr uint32_t kFlagZ = 2;
constexpr uint32_t kFlagS = 0x80000000u;

inline uint32_t Load32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void Store32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

// Flags of a result that sets only Z or S.
inline uint32_t ZsFlags(uint32_t r) { return r == 0 ? kFlagZ : (r & kFlagS); }

// Reads and writes an operand as a dword or, in byte mode, as its low byte. A byte written to a
// register or an immediate replaces only the low byte of the 32-bit cell.
template <bool kByte>
struct Access {
  static uint32_t Get(uint8_t* mem, const VmOperand& op) {
    if (op.kind == VmOperandKind::kMemory) {
      const uint8_t* p = mem + ((*op.storage + op.base) & kVmAddressMask);
      return kByte ? *p : Load32(p);
    }
    return kByte ? (*op.storage & 0xFF) : *op.storage;
  }
  static void Set(uint8_t* mem, const VmOperand& op, uint32_t v) {
    if (op.kind == VmOperandKind::kMemory) {
      uint8_t* p = mem + ((*op.storage + op.base) & kVmAddressMask);
      if (kByte) {
        *p = uint8_t(v);
      } else {
        Store32(p, v);
      }
    } else if (kByte) {
      *op.storage = (*op.storage & ~0xFFu) | (v & 0xFF);
    } else {
      *op.storage = v;
    }
  }
};

// The instructions that have a byte mode; any other opcode does nothing here.
template <bool kByte>
inline void Arithmetic(uint8_t* mem, const VmInstruction& in, uint32_t& flags) {
  using A = Access<kByte>;
  const VmOperand& o1 = in.op1;
  const VmOperand& o2 = in.op2;
  switch (in.opcode) {
    case kVmMov:
      A::Set(mem, o1, A::Get(mem, o2));
      break;
    case kVmCmp: {
      uint32_t a = A::Get(mem, o1), r = a - A::Get(mem, o2);
      flags = r == 0 ? kFlagZ : (r > a ? kFlagC : 0) | (r & kFlagS);
      break;
    }
    case kVmAdd: {
      uint32_t a = A::Get(mem, o1), r = a + A::Get(mem, o2);
      flags = r == 0 ? kFlagZ : (r < a ? kFlagC : 0) | (r & kFlagS);
      A::Set(mem, o1, r);
      break;
    }
    case kVmSub: {
      uint32_t a = A::Get(mem, o1), r = a - A::Get(mem, o2);
      flags = r == 0 ? kFlagZ : (r > a ? kFlagC : 0) | (r & kFlagS);
      A::Set(mem, o1, r);
      break;
    }
    case kVmInc: {
      uint32_t r = A::Get(mem, o1) + 1;
      flags = ZsFlags(r);
      A::Set(mem, o1, r);
      break;
    }
    case kVmDec: {
      uint32_t r = A::Get(mem, o1) - 1;
      flags = ZsFlags(r);
      A::Set(mem, o1, r);
      break;
    }
    case kVmXor: {
      uint32_t r = A::Get(mem, o1) ^ A::Get(mem, o2);
      flags = ZsFlags(r);
      A::Set(mem, o1, r);
      break;
    }
    case kVmAnd: {
      uint32_t r = A::Get(mem, o1) & A::Get(mem, o2);
      flags = ZsFlags(r);
      A::Set(mem, o1, r);
      break;
    }
    case kVmOr: {
      uint32_t r = A::Get(mem, o1) | A::Get(mem, o2);
      flags = ZsFlags(r);
      A::Set(mem, o1, r);
      break;
    }
    case kVmTest:
      flags = ZsFlags(A::Get(mem, o1) & A::Get(mem, o2));
      break;
    case kVmNot:
      A::Set(mem, o1, ~A::Get(mem, o1));
      break;
    case kVmShl: {
      uint32_t a = A::Get(mem, o1), b = A::Get(mem, o2);
      uint32_t r = a << (b & 31);
      flags = ZsFlags(r) | ((a << ((b - 1) & 31)) & kFlagS ? kFlagC : 0);
      A::Set(mem, o1, r);
      break;
    }
    case kVmShr: {
      uint32_t a = A::Get(mem, o1), b = A::Get(mem, o2);
      uint32_t r = a >> (b & 31);
      flags = ZsFlags(r) | ((a >> ((b - 1) & 31)) & kFlagC);
      A::Set(mem, o1, r);
      break;
    }
    case kVmSar: {
      uint32_t a = A::Get(mem, o1), b = A::Get(mem, o2);
      // Arithmetic shifts of negative values, written so that they do not depend on the
      // compiler's choice for signed right shifts.
      auto sar = [](uint32_t v, uint32_t n) {
        return (v & kFlagS) ? ~(~v >> n) : v >> n;
      };
      uint32_t r = sar(a, b & 31);
      flags = ZsFlags(r) | (sar(a, (b - 1) & 31) & kFlagC);
      A::Set(mem, o1, r);
      break;
    }
    case kVmNeg: {
      uint32_t r = 0u - A::Get(mem, o1);
      flags = r == 0 ? kFlagZ : kFlagC | (r & kFlagS);
      A::Set(mem, o1, r);
      break;
    }
    case kVmXchg: {
      uint32_t a = A::Get(mem, o1);
      A::Set(mem, o1, A::Get(mem, o2));
      A::Set(mem, o2, a);
      break;
    }
    case kVmMul:
      A::Set(mem, o1, A::Get(mem, o1) * A::Get(mem, o2));
      break;
    case kVmDiv: {
      uint32_t b = A::Get(mem, o2);
      if (b != 0) A::Set(mem, o1, A::Get(mem, o1) / b);
      break;
    }
    case kVmAdc: {
      uint32_t carry = flags & kFlagC;
      uint32_t a = A::Get(mem, o1), r = a + A::Get(mem, o2) + carry;
      flags = r == 0 ? kFlagZ : ((r < a || (r == a && carry)) ? kFlagC : 0) | (r & kFlagS);
      A::Set(mem, o1, r);
      break;
    }
    case kVmSbb: {
      uint32_t carry = flags & kFlagC;
      uint32_t a = A::Get(mem, o1), r = a - A::Get(mem, o2) - carry;
      flags = r == 0 ? kFlagZ : ((r > a || (r == a && carry)) ? kFlagC : 0) | (r & kFlagS);
      A::Set(mem, o1, r);
      break;
    }
    default:
      break;
  }
}

}  // namespace

FilterVm::~FilterVm() { Free(memory_); }

void FilterVm::Allocate() {
  memory_ = static_cast<uint8_t*>(Alloc(kVmMemorySize + kVmSpareBytes));
  if (memory_ == nullptr) RaiseOutOfMemory();
  // Programs may read memory no run has written yet; zeroes make that the same on every run.
  std::memset(memory_, 0, kVmMemorySize + kVmSpareBytes);
}

uint8_t* FilterVm::Memory() {
  if (memory_ == nullptr) Allocate();
  return memory_;
}

void FilterVm::LoadBlock(uint32_t address, const uint8_t* data, uint32_t size) {
  if (address >= kVmMemorySize) return;
  if (size > kVmMemorySize - address) size = kVmMemorySize - address;
  // A chained filter's input is the previous output, which lies in this memory already.
  std::memmove(Memory() + address, data, size);
}

bool FilterVm::Execute(VmInstruction* code, uint32_t count) {
  uint8_t* const mem = Memory();
  using A = Access<false>;
  int32_t budget = kInstructionBudget;
  uint32_t ip = 0;
  uint32_t target;
  for (;;) {
    const VmInstruction& in = code[ip];
    budget--;
    switch (in.opcode) {
      case kVmJz:
        if (!(flags & kFlagZ)) break;
        target = A::Get(mem, in.op1);
        goto transfer;
      case kVmJnz:
        if (flags & kFlagZ) break;
        target = A::Get(mem, in.op1);
        goto transfer;
      case kVmJmp:
        target = A::Get(mem, in.op1);
        goto transfer;
      case kVmJs:
        if (!(flags & kFlagS)) break;
        target = A::Get(mem, in.op1);
        goto transfer;
      case kVmJns:
        if (flags & kFlagS) break;
        target = A::Get(mem, in.op1);
        goto transfer;
      case kVmJb:
        if (!(flags & kFlagC)) break;
        target = A::Get(mem, in.op1);
        goto transfer;
      case kVmJbe:
        if (!(flags & (kFlagC | kFlagZ))) break;
        target = A::Get(mem, in.op1);
        goto transfer;
      case kVmJa:
        if (flags & (kFlagC | kFlagZ)) break;
        target = A::Get(mem, in.op1);
        goto transfer;
      case kVmJae:
        if (flags & kFlagC) break;
        target = A::Get(mem, in.op1);
        goto transfer;
      case kVmPush:
        reg[7] -= 4;
        Store32(mem + (reg[7] & kVmAddressMask), A::Get(mem, in.op1));
        break;
      case kVmPop:
        A::Set(mem, in.op1, Load32(mem + (reg[7] & kVmAddressMask)));
        reg[7] += 4;
        break;
      case kVmCall:
        reg[7] -= 4;
        Store32(mem + (reg[7] & kVmAddressMask), ip + 1);
        target = A::Get(mem, in.op1);
        goto transfer;
      case kVmRet:
        if (reg[7] >= kVmMemorySize) return true;
        target = Load32(mem + (reg[7] & kVmAddressMask));
        reg[7] += 4;
        goto transfer;
      case kVmPusha:
        for (uint32_t k = 0; k < 8; k++) {
          Store32(mem + ((reg[7] - 4 * (k + 1)) & kVmAddressMask), reg[k]);
        }
        reg[7] -= 32;
        break;
      case kVmPopa: {
        uint32_t s = reg[7];
        for (uint32_t k = 0; k < 8; k++) reg[7 - k] = Load32(mem + ((s + 4 * k) & kVmAddressMask));
        break;
      }
      case kVmPushf:
        reg[7] -= 4;
        Store32(mem + (reg[7] & kVmAddressMask), flags);
        break;
      case kVmPopf:
        flags = Load32(mem + (reg[7] & kVmAddressMask));
        reg[7] += 4;
        break;
      case kVmMovzx:
        A::Set(mem, in.op1, Access<true>::Get(mem, in.op2));
        break;
      case kVmMovsx:
        A::Set(mem, in.op1, uint32_t(int32_t(int8_t(Access<true>::Get(mem, in.op2)))));
        break;
      case kVmNop:
        break;
      case kVmStandard:
        RunStandardFilter(int(in.op1.value), *this);
        break;
      default:
        if (in.byteMode) {
          Arithmetic<true>(mem, in, flags);
        } else {
          Arithmetic<false>(mem, in, flags);
        }
        break;
    }
    ip++;
    continue;
  transfer:
    if (target >= count) return true;
    if (budget <= 0) return false;
    ip = target;
  }
}

void FilterVm::RunFilter(PendingFilter& filter, uint64_t writtenSize) {
  uint8_t* const mem = Memory();
  filter.initRegs[6] = uint32_t(writtenSize);
  uint8_t* global = filter.globalData.Data();
  Store32(global + kVmGlobalWrittenLow, uint32_t(writtenSize));
  Store32(global + kVmGlobalWrittenHigh, uint32_t(writtenSize >> 32));
  for (int k = 0; k < 7; k++) reg[k] = filter.initRegs[k];
  uint32_t globalSize = uint32_t(filter.globalData.Size());
  if (globalSize > kVmGlobalSize) globalSize = kVmGlobalSize;
  std::memcpy(mem + kVmGlobalAddress, global, globalSize);
  uint32_t staticSize = uint32_t(filter.staticData.Size());
  if (staticSize > kVmGlobalSize - globalSize) staticSize = kVmGlobalSize - globalSize;
  if (staticSize > 0) {
    std::memcpy(mem + kVmGlobalAddress + globalSize, filter.staticData.Data(), staticSize);
  }
  reg[7] = kVmMemorySize;
  flags = 0;

  DynArray<VmInstruction>& code = filter.program->code;
  if (!Execute(code.Data(), uint32_t(code.Size()))) {
    // A program that runs away does nothing from now on, for every later use of its definition.
    code[0] = VmInstruction();
  }
  uint32_t address = Load32(mem + kVmGlobalAddress + kVmGlobalBlockAddress) & kVmAddressMask;
  uint32_t length = Load32(mem + kVmGlobalAddress + kVmGlobalBlockLength) & kVmAddressMask;
  if (address + length >= kVmMemorySize) address = length = 0;
  filter.outputAddress = address;
  filter.outputLength = length;
}
