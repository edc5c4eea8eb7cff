// The interpreter. Operands were resolved to storage cells when the program was loaded; here
// each instruction only reads and writes those cells or VM memory.
#include "unpack/FilterVm.h"

#include <cstring>

#include "codec/LittleEndian.h"
#include "unpack/StandardFilters.h"

namespace {

constexpr uint32_t kFlagC = 1;
constexpr uint32_t kFlagZ = 2;
constexpr uint32_t kFlagS = 0x80000000u;

// Flags of a result that sets only Z or S.
inline uint32_t ZsFlags(uint32_t r) { return r == 0 ? kFlagZ : (r & kFlagS); }

// Register and immediate cells are read and written through their bytes, like VM memory; the
// low byte of a cell must come first.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the filter machine keeps its registers in host byte order and needs a little-endian host"
#endif

// Reads and writes an operand as a dword or, in byte mode, as its low byte. A byte written to a
// register or an immediate replaces only the low byte of the 32-bit cell.
template <bool kByte>
struct Access {
  static uint8_t* Where(const VmOperand& op) {
    return op.data + ((*op.storage + op.base) & op.mask);
  }
  static uint32_t Get(const VmOperand& op) {
    const uint8_t* p = Where(op);
    if (kByte) return *p;
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  static void Set(const VmOperand& op, uint32_t v) {
    uint8_t* p = Where(op);
    if (kByte) {
      *p = uint8_t(v);
    } else {
      std::memcpy(p, &v, 4);
    }
  }
};

// Registers and immediates, read and written without an address: the cell itself.
template <bool kByte>
struct Direct {
  static uint32_t Get(const VmOperand& op) {
    return kByte ? *reinterpret_cast<const uint8_t*>(op.storage) : *op.storage;
  }
  static void Set(const VmOperand& op, uint32_t v) {
    if (kByte) {
      *reinterpret_cast<uint8_t*>(op.storage) = uint8_t(v);
    } else {
      *op.storage = v;
    }
  }
};

// Opcodes with a second pair of handlers for instructions without memory operands, which are
// most of those in loops; their handler numbers follow the 2 * kVmOpcodeCount general ones.
enum DirectHandler : uint8_t {
  kDirectMov, kDirectCmp, kDirectAdd, kDirectSub, kDirectInc, kDirectDec, kDirectXor,
  kDirectAnd, kDirectOr, kDirectTest, kDirectShl, kDirectShr, kDirectCount
};
constexpr int kFirstDirectHandler = 2 * kVmOpcodeCount;
// A build for size (the self-extracting module) keeps only the general handlers: the others
// double the interpreter's code for speed that the standard filters, run natively, never need.
#if defined(__OPTIMIZE_SIZE__)
#define kVmSpecialisedHandlers 0
#else
#define kVmSpecialisedHandlers 1
#endif
// Tests turn the specialised handlers off to run the general ones alone, as the module does.
bool g_specialisedHandlers = true;
// The first kMixedCount of them (MOV, CMP, ADD, SUB) also have handlers for a memory operand
// beside a register or an immediate: four each, by which operand is in memory and the mode.
constexpr int kMixedCount = 4;
constexpr int kFirstMixedHandler = kFirstDirectHandler + 2 * kDirectCount;

int DirectHandlerOf(uint8_t opcode) {
  switch (opcode) {
    case kVmMov: return kDirectMov;
    case kVmCmp: return kDirectCmp;
    case kVmAdd: return kDirectAdd;
    case kVmSub: return kDirectSub;
    case kVmInc: return kDirectInc;
    case kVmDec: return kDirectDec;
    case kVmXor: return kDirectXor;
    case kVmAnd: return kDirectAnd;
    case kVmOr: return kDirectOr;
    case kVmTest: return kDirectTest;
    case kVmShl: return kDirectShl;
    case kVmShr: return kDirectShr;
    default: return -1;
  }
}

// Sets each instruction's handler. Running programs rewrite immediates at most, never operand
// kinds, so the choice holds for the whole run.
void ChooseHandlers(VmInstruction* code, uint32_t count) {
  for (uint32_t i = 0; i < count; i++) {
    VmInstruction& in = code[i];
    const int mode = in.byteMode ? 1 : 0;
    const int direct = kVmSpecialisedHandlers && g_specialisedHandlers ? DirectHandlerOf(in.opcode) : -1;
    const bool memory1 = in.op1.kind == VmOperandKind::kMemory;
    const bool memory2 = in.op2.kind == VmOperandKind::kMemory;
    if (direct >= 0 && !memory1 && !memory2) {
      in.handler = uint8_t(kFirstDirectHandler + 2 * direct + mode);
    } else if (direct >= 0 && direct < kMixedCount && memory1 != memory2) {
      in.handler = uint8_t(kFirstMixedHandler + 4 * direct + 2 * (memory1 ? 0 : 1) + mode);
    } else {
      in.handler = uint8_t(2 * (in.opcode < kVmOpcodeCount ? int(in.opcode) : int(kVmNop)) + mode);
    }
  }
}

// Arithmetic shifts of negative values, written so that they do not depend on the compiler's
// choice for signed right shifts.
inline uint32_t ShiftArithmetic(uint32_t v, uint32_t n) { return (v & kFlagS) ? ~(~v >> n) : v >> n; }

}  // namespace

FilterVm::~FilterVm() { Free(memory_); }

void FilterVm::UseSpecialisedHandlers(bool use) { g_specialisedHandlers = use; }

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

#if kVmSpecialisedHandlers
// Both modes, each also for operands without memory.
#define VM_FOUR_WAYS(name, ...)      \
  VM_BOTH_MODES(name, __VA_ARGS__)   \
  VM_DIRECT_HANDLER(name, 0) {       \
    using A1 = Direct<false>;        \
    using A2 [[maybe_unused]] = Direct<false>;        \
    __VA_ARGS__                      \
  }                                  \
  VM_NEXT()                          \
  VM_DIRECT_HANDLER(name, 1) {       \
    using A1 = Direct<true>;         \
    using A2 [[maybe_unused]] = Direct<true>;         \
    __VA_ARGS__                      \
  }                                  \
  VM_NEXT()
// And for one memory operand beside a register or an immediate, either way round.
#define VM_MIXED(name, first, second, which, mode, ...) \
  VM_MIXED_HANDLER(name, which, mode) {                 \
    using A1 = first<mode != 0>;                        \
    using A2 [[maybe_unused]] = second<mode != 0>;                       \
    __VA_ARGS__                                         \
  }                                                     \
  VM_NEXT()
#define VM_SIX_WAYS(name, ...)                          \
  VM_FOUR_WAYS(name, __VA_ARGS__)                       \
  VM_MIXED(name, Access, Direct, 0, 0, __VA_ARGS__)     \
  VM_MIXED(name, Access, Direct, 0, 1, __VA_ARGS__)     \
  VM_MIXED(name, Direct, Access, 1, 0, __VA_ARGS__)     \
  VM_MIXED(name, Direct, Access, 1, 1, __VA_ARGS__)
#else
#define VM_FOUR_WAYS(name, ...) VM_BOTH_MODES(name, __VA_ARGS__)
#define VM_SIX_WAYS(name, ...) VM_BOTH_MODES(name, __VA_ARGS__)
#endif

// Each opcode with a byte mode has two handlers, the dword one at 2 * opcode and the byte one
// right after it. With GNU C, every handler ends with its own jump to the next one, so the
// processor predicts each of those jumps from the handler it leaves, which roughly halves the
// cost of dispatch; elsewhere the handlers are the cases of one switch.
#if defined(__GNUC__)
#define VM_HANDLER(name, mode) h##name##mode:
#define VM_DIRECT_HANDLER(name, mode) hDirect##name##mode:
#define VM_MIXED_HANDLER(name, which, mode) hMixed##name##which##mode:
#define VM_NEXT()                    \
  {                                  \
    in = code + ++ip;                \
    budget--;                        \
    goto* kHandlers[in->handler];    \
  }
#else
#define VM_HANDLER(name, mode) case 2 * kVm##name + mode:
#define VM_DIRECT_HANDLER(name, mode) case kFirstDirectHandler + 2 * kDirect##name + mode:
#define VM_MIXED_HANDLER(name, which, mode) \
  case kFirstMixedHandler + 4 * kDirect##name + 2 * which + mode:
#define VM_NEXT()   \
  {                 \
    in = code + ++ip; \
    budget--;       \
    continue;       \
  }
#endif
#define VM_BOTH_MODES(name, ...)   \
  VM_HANDLER(name, 0) {            \
    using A1 = Access<false>;      \
    using A2 [[maybe_unused]] = Access<false>;      \
    __VA_ARGS__                    \
  }                                \
  VM_NEXT()                        \
  VM_HANDLER(name, 1) {            \
    using A1 = Access<true>;       \
    using A2 [[maybe_unused]] = Access<true>;       \
    __VA_ARGS__                    \
  }                                \
  VM_NEXT()
#define VM_JUMP_IF(name, condition)                                            \
  VM_HANDLER(name, 0)                                                          \
  if (!(condition)) VM_NEXT()                                                  \
  target = in->op1.kind == VmOperandKind::kMemory ? Access<false>::Get(in->op1) \
                                                  : Direct<false>::Get(in->op1); \
  goto transfer;

bool FilterVm::Execute(VmInstruction* code, uint32_t count) {
  uint8_t* const mem = Memory();
  using D = Access<false>;
  int32_t budget = kInstructionBudget - 1;
  uint32_t ip = 0;
  uint32_t target;
  uint32_t f = flags;
  const VmInstruction* in = code;
  ChooseHandlers(code, count);
#if defined(__GNUC__)
  static void* const kHandlers[] = {
      &&hMov0, &&hMov1, &&hCmp0, &&hCmp1,
      &&hAdd0, &&hAdd1, &&hSub0, &&hSub1,
      &&hJz0, &&hJz0, &&hJnz0, &&hJnz0,
      &&hInc0, &&hInc1, &&hDec0, &&hDec1,
      &&hJmp0, &&hJmp0, &&hXor0, &&hXor1,
      &&hAnd0, &&hAnd1, &&hOr0, &&hOr1,
      &&hTest0, &&hTest1, &&hJs0, &&hJs0,
      &&hJns0, &&hJns0, &&hJb0, &&hJb0,
      &&hJbe0, &&hJbe0, &&hJa0, &&hJa0,
      &&hJae0, &&hJae0, &&hPush0, &&hPush0,
      &&hPop0, &&hPop0, &&hCall0, &&hCall0,
      &&hRet0, &&hRet0, &&hNot0, &&hNot1,
      &&hShl0, &&hShl1, &&hShr0, &&hShr1,
      &&hSar0, &&hSar1, &&hNeg0, &&hNeg1,
      &&hPusha0, &&hPusha0, &&hPopa0, &&hPopa0,
      &&hPushf0, &&hPushf0, &&hPopf0, &&hPopf0,
      &&hMovzx0, &&hMovzx0, &&hMovsx0, &&hMovsx0,
      &&hXchg0, &&hXchg1, &&hMul0, &&hMul1,
      &&hDiv0, &&hDiv1, &&hAdc0, &&hAdc1,
      &&hSbb0, &&hSbb1, &&hNop0, &&hNop0,
      &&hStandard0, &&hStandard0,
#if kVmSpecialisedHandlers
      &&hDirectMov0, &&hDirectMov1, &&hDirectCmp0, &&hDirectCmp1,
      &&hDirectAdd0, &&hDirectAdd1, &&hDirectSub0, &&hDirectSub1,
      &&hDirectInc0, &&hDirectInc1, &&hDirectDec0, &&hDirectDec1,
      &&hDirectXor0, &&hDirectXor1, &&hDirectAnd0, &&hDirectAnd1,
      &&hDirectOr0, &&hDirectOr1, &&hDirectTest0, &&hDirectTest1,
      &&hDirectShl0, &&hDirectShl1, &&hDirectShr0, &&hDirectShr1,
      &&hMixedMov00, &&hMixedMov01, &&hMixedMov10, &&hMixedMov11,
      &&hMixedCmp00, &&hMixedCmp01, &&hMixedCmp10, &&hMixedCmp11,
      &&hMixedAdd00, &&hMixedAdd01, &&hMixedAdd10, &&hMixedAdd11,
      &&hMixedSub00, &&hMixedSub01, &&hMixedSub10, &&hMixedSub11
#endif
  };
  goto* kHandlers[in->handler];
#else
  for (;;) {
    switch (in->handler) {
#endif
      VM_SIX_WAYS(Mov, A1::Set(in->op1, A2::Get(in->op2));)
      VM_SIX_WAYS(Cmp, {
        uint32_t a = A1::Get(in->op1), r = a - A2::Get(in->op2);
        f = r == 0 ? kFlagZ : (r > a ? kFlagC : 0) | (r & kFlagS);
      })
      VM_SIX_WAYS(Add, {
        uint32_t a = A1::Get(in->op1), r = a + A2::Get(in->op2);
        f = r == 0 ? kFlagZ : (r < a ? kFlagC : 0) | (r & kFlagS);
        A1::Set(in->op1, r);
      })
      VM_SIX_WAYS(Sub, {
        uint32_t a = A1::Get(in->op1), r = a - A2::Get(in->op2);
        f = r == 0 ? kFlagZ : (r > a ? kFlagC : 0) | (r & kFlagS);
        A1::Set(in->op1, r);
      })
      VM_FOUR_WAYS(Inc, {
        uint32_t r = A1::Get(in->op1) + 1;
        f = ZsFlags(r);
        A1::Set(in->op1, r);
      })
      VM_FOUR_WAYS(Dec, {
        uint32_t r = A1::Get(in->op1) - 1;
        f = ZsFlags(r);
        A1::Set(in->op1, r);
      })
      VM_FOUR_WAYS(Xor, {
        uint32_t r = A1::Get(in->op1) ^ A2::Get(in->op2);
        f = ZsFlags(r);
        A1::Set(in->op1, r);
      })
      VM_FOUR_WAYS(And, {
        uint32_t r = A1::Get(in->op1) & A2::Get(in->op2);
        f = ZsFlags(r);
        A1::Set(in->op1, r);
      })
      VM_FOUR_WAYS(Or, {
        uint32_t r = A1::Get(in->op1) | A2::Get(in->op2);
        f = ZsFlags(r);
        A1::Set(in->op1, r);
      })
      VM_FOUR_WAYS(Test, f = ZsFlags(A1::Get(in->op1) & A2::Get(in->op2));)
      VM_BOTH_MODES(Not, A1::Set(in->op1, ~A1::Get(in->op1));)
      VM_FOUR_WAYS(Shl, {
        uint32_t a = A1::Get(in->op1), b = A2::Get(in->op2);
        uint32_t r = a << (b & 31);
        f = ZsFlags(r) | (((a << ((b - 1) & 31)) & kFlagS) ? kFlagC : 0);
        A1::Set(in->op1, r);
      })
      VM_FOUR_WAYS(Shr, {
        uint32_t a = A1::Get(in->op1), b = A2::Get(in->op2);
        uint32_t r = a >> (b & 31);
        f = ZsFlags(r) | ((a >> ((b - 1) & 31)) & kFlagC);
        A1::Set(in->op1, r);
      })
      VM_BOTH_MODES(Sar, {
        uint32_t a = A1::Get(in->op1), b = A2::Get(in->op2);
        uint32_t r = ShiftArithmetic(a, b & 31);
        f = ZsFlags(r) | (ShiftArithmetic(a, (b - 1) & 31) & kFlagC);
        A1::Set(in->op1, r);
      })
      VM_BOTH_MODES(Neg, {
        uint32_t r = 0u - A1::Get(in->op1);
        f = r == 0 ? kFlagZ : kFlagC | (r & kFlagS);
        A1::Set(in->op1, r);
      })
      VM_BOTH_MODES(Xchg, {
        uint32_t a = A1::Get(in->op1);
        A1::Set(in->op1, A2::Get(in->op2));
        A2::Set(in->op2, a);
      })
      VM_BOTH_MODES(Mul, A1::Set(in->op1, A1::Get(in->op1) * A2::Get(in->op2));)
      VM_BOTH_MODES(Div, {
        uint32_t b = A2::Get(in->op2);
        if (b != 0) A1::Set(in->op1, A1::Get(in->op1) / b);
      })
      VM_BOTH_MODES(Adc, {
        uint32_t carry = f & kFlagC;
        uint32_t a = A1::Get(in->op1), r = a + A2::Get(in->op2) + carry;
        f = r == 0 ? kFlagZ : ((r < a || (r == a && carry)) ? kFlagC : 0) | (r & kFlagS);
        A1::Set(in->op1, r);
      })
      VM_BOTH_MODES(Sbb, {
        uint32_t carry = f & kFlagC;
        uint32_t a = A1::Get(in->op1), r = a - A2::Get(in->op2) - carry;
        f = r == 0 ? kFlagZ : ((r > a || (r == a && carry)) ? kFlagC : 0) | (r & kFlagS);
        A1::Set(in->op1, r);
      })
      VM_JUMP_IF(Jz, f & kFlagZ)
      VM_JUMP_IF(Jnz, !(f & kFlagZ))
      VM_JUMP_IF(Jmp, true)
      VM_JUMP_IF(Js, f & kFlagS)
      VM_JUMP_IF(Jns, !(f & kFlagS))
      VM_JUMP_IF(Jb, f & kFlagC)
      VM_JUMP_IF(Jbe, f & (kFlagC | kFlagZ))
      VM_JUMP_IF(Ja, !(f & (kFlagC | kFlagZ)))
      VM_JUMP_IF(Jae, !(f & kFlagC))
      VM_HANDLER(Push, 0)
        reg[7] -= 4;
        Store32(mem + (reg[7] & kVmAddressMask), D::Get(in->op1));
        VM_NEXT()
      VM_HANDLER(Pop, 0)
        D::Set(in->op1, Load32(mem + (reg[7] & kVmAddressMask)));
        reg[7] += 4;
        VM_NEXT()
      VM_HANDLER(Call, 0)
        reg[7] -= 4;
        Store32(mem + (reg[7] & kVmAddressMask), ip + 1);
        target = D::Get(in->op1);
        goto transfer;
      VM_HANDLER(Ret, 0)
        if (reg[7] >= kVmMemorySize) {
          flags = f;
          return true;
        }
        target = Load32(mem + (reg[7] & kVmAddressMask));
        reg[7] += 4;
        goto transfer;
      VM_HANDLER(Pusha, 0)
        for (uint32_t k = 0; k < 8; k++) {
          Store32(mem + ((reg[7] - 4 * (k + 1)) & kVmAddressMask), reg[k]);
        }
        reg[7] -= 32;
        VM_NEXT()
      VM_HANDLER(Popa, 0) {
        uint32_t s = reg[7];
        for (uint32_t k = 0; k < 8; k++) reg[7 - k] = Load32(mem + ((s + 4 * k) & kVmAddressMask));
      }
        VM_NEXT()
      VM_HANDLER(Pushf, 0)
        reg[7] -= 4;
        Store32(mem + (reg[7] & kVmAddressMask), f);
        VM_NEXT()
      VM_HANDLER(Popf, 0)
        f = Load32(mem + (reg[7] & kVmAddressMask));
        reg[7] += 4;
        VM_NEXT()
      VM_HANDLER(Movzx, 0)
        D::Set(in->op1, Access<true>::Get(in->op2));
        VM_NEXT()
      VM_HANDLER(Movsx, 0)
        D::Set(in->op1, uint32_t(int32_t(int8_t(Access<true>::Get(in->op2)))));
        VM_NEXT()
      VM_HANDLER(Standard, 0)
        RunStandardFilter(int(in->op1.value), *this);
        VM_NEXT()
      VM_HANDLER(Nop, 0)
        VM_NEXT()
#if !defined(__GNUC__)
      default:
        VM_NEXT()
    }
#endif
  transfer:
    // Every instruction has been counted when it started; a transfer inside the program is
    // allowed only while budget remains.
    if (target >= count) {
      flags = f;
      return true;
    }
    if (budget <= 0) {
      flags = f;
      return false;
    }
    ip = target;
    in = code + ip;
    budget--;
#if defined(__GNUC__)
    goto* kHandlers[in->handler];
#else
  }
#endif
}

#undef VM_HANDLER
#undef VM_DIRECT_HANDLER
#undef VM_MIXED_HANDLER
#undef VM_MIXED
#undef VM_SIX_WAYS
#undef VM_FOUR_WAYS
#undef VM_NEXT
#undef VM_BOTH_MODES
#undef VM_JUMP_IF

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
