// The filter machine: the variable-length number, the program loader and every instruction, run
// on small programs written with the maker's assembler.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "encode/BitWriter.h"
#include "encode/VmAssembler.h"
#include "unpack/FilterVm.h"

namespace {

using A = VmAssembler;
// The masks don't overlap, so a case can join them with |. The same values are compared with the
// machine's flags and pushed as immediates for popf to load.
constexpr uint32_t C = 1, Z = 2, S = 0x80000000u;

struct Bit {
  uint32_t value;
  int count;
};

// Packs the fields in order, high bits first. A field wider than 16 bits goes out in two pieces:
// 0x12345678 in 32 bits is written as 0x1234, then 0x5678.
std::vector<uint8_t> Bits(std::initializer_list<Bit> fields) {
  BitWriter out;
  for (const Bit& f : fields) {
    if (f.count > 16) {
      out.Put(f.value >> 16, f.count - 16);
      out.Put(f.value & 0xFFFF, 16);
    } else {
      out.Put(f.value, f.count);
    }
  }
  out.AlignToByte();
  std::vector<uint8_t> bytes = out.Bytes();
  // Eight zero bytes follow the data so that a reader looking ahead of the last field stays inside
  // the vector.
  bytes.resize(bytes.size() + 8, 0);
  return bytes;
}

// A two-bit prefix picks the form: 0 takes 4 bits, 1 takes 8, 2 takes 16 and 3 takes 32. Under
// prefix 1, a zero high nibble means that 8 more bits follow and fill the low byte of 0xFFFFFF00,
// so 2 + 4 + 8 = 14 bits give 0xFFFFFFFF.
TEST(VmNumber, EveryFormReadsItsValueAndWidth) {
  struct Case {
    std::vector<uint8_t> bits;
    uint32_t value;
    int consumed;
  } cases[] = {
      {Bits({{0, 2}, {5, 4}}), 5, 6},
      {Bits({{1, 2}, {0, 4}, {0xFF, 8}}), 0xFFFFFFFFu, 14},
      {Bits({{1, 2}, {0, 4}, {0x00, 8}}), 0xFFFFFF00u, 14},
      {Bits({{1, 2}, {0x12, 8}}), 0x12, 10},
      {Bits({{2, 2}, {0xABCD, 16}}), 0xABCD, 18},
      {Bits({{3, 2}, {0x12345678, 32}}), 0x12345678, 34},
  };
  for (Case& c : cases) {
    BitCursor cursor;
    cursor.buffer = c.bits.data();
    EXPECT_EQ(ReadVmNumber(cursor), c.value);
    // The position is checked as well as the value, since a wrong width would shift every field
    // read after this one.
    EXPECT_EQ(cursor.bytePos * 8 + cursor.bitPos, c.consumed) << std::hex << c.value;
  }
}

TEST(VmNumber, AssemblerWritesWhatTheReaderReads) {
  // The values sit on both sides of each change of form: 15 and 16, 255 and 256, 0xFFFF and
  // 0x10000, 0xFFFFFEFF and 0xFFFFFF00. Values below 16 can't use the 8-bit form, because their
  // zero high nibble would be read as the negative form.
  for (uint32_t v : {0u, 15u, 16u, 255u, 256u, 0xFFFFu, 0x10000u, 0xFFFFFEFFu, 0xFFFFFF00u, ~0u}) {
    BitWriter out;
    PutVmNumber(out, v);
    out.AlignToByte();
    std::vector<uint8_t> bytes = out.Bytes();
    bytes.resize(bytes.size() + 8, 0);
    BitCursor cursor;
    cursor.buffer = bytes.data();
    EXPECT_EQ(ReadVmNumber(cursor), v);
  }
}

// A loaded program and the machine that runs it.
struct Machine {
  FilterVm vm;
  FilterProgram program;
  bool ok = false;

  void Load(const std::vector<uint8_t>& code) { vm.LoadProgram(code.data(), uint32_t(code.size()), program); }
  // Starts from known registers and flags, but neither clears memory nor reloads the program, so a
  // second run sees what the first one wrote. R7 is set after the caller's registers, so each run
  // begins with an empty stack at the top of memory.
  void Run(std::initializer_list<std::pair<int, uint32_t>> regs = {}) {
    for (int k = 0; k < 7; k++) vm.reg[k] = 0;
    for (auto& r : regs) vm.reg[r.first] = r.second;
    vm.reg[7] = kVmMemorySize;
    vm.flags = 0;
    ok = vm.Execute(program.code.Data(), uint32_t(program.code.Size()));
  }
  // Reads little-endian. The top byte is cast before the shift, because shifting a promoted int of
  // 0x80 or more by 24 would overflow into the sign bit.
  uint32_t Dword(uint32_t address) {
    const uint8_t* p = vm.Memory() + address;
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
  }
};

// Registers not listed in expectRegs go unchecked, while the flags must match as a whole.
struct InstructionCase {
  const char* name;
  std::function<void(VmAssembler&)> program;
  std::vector<std::pair<int, uint32_t>> expectRegs;
  uint32_t expectFlags;
};

TEST(FilterVm, InstructionsGiveTheirResultsAndFlags) {
  const InstructionCase cases[] = {
      {"mov keeps flags", [](A& a) { a.Op(kVmMov, A::R(0), A::Imm(5)); }, {{0, 5}}, 0},
      {"byte add of ff and 1 stores 0 and sets neither Z nor C",
       [](A& a) {
         a.Op(kVmMov, A::R(0), A::Imm(0xFF));
         // The sum is 0x100: its low byte is stored as 0, but the sum itself is neither zero nor
         // wrapped at 32 bits, in line with both flags staying clear.
         a.OpB(kVmAdd, A::R(0), A::Imm(1));
       },
       {{0, 0}}, 0},
      {"byte store into a register replaces the low byte only",
       [](A& a) {
         a.Op(kVmMov, A::R(0), A::Imm(0x1234));
         a.OpB(kVmMov, A::R(0), A::Imm(0xFF));
       },
       {{0, 0x12FF}}, 0},
      {"byte cmp below sets C and S",
       [](A& a) {
         a.Op(kVmMov, A::R(0), A::Imm(1));
         // 1 - 2 borrows and gives a negative difference. Only the flags change; R0 keeps its 1.
         a.OpB(kVmCmp, A::R(0), A::Imm(2));
       },
       {{0, 1}}, C | S},
      {"sub to zero sets only Z",
       [](A& a) {
         a.Op(kVmMov, A::R(0), A::Imm(3));
         a.Op(kVmSub, A::R(0), A::Imm(3));
       },
       {{0, 0}}, Z},
      {"add overflow sets C",
       [](A& a) {
         a.Op(kVmMov, A::R(0), A::Imm(~0u));
         a.Op(kVmAdd, A::R(0), A::Imm(2));
       },
       {{0, 1}}, C},
      {"add to exactly zero sets Z without C",
       [](A& a) {
         a.Op(kVmMov, A::R(0), A::Imm(~0u));
         // The sum wraps here just as in the case above, but a result of zero reports Z alone and
         // the carry is lost.
         a.Op(kVmAdd, A::R(0), A::Imm(1));
       },
       {{0, 0}}, Z},
      {"inc clears C",
       [](A& a) {
         // Comparing 0 with 1 borrows and so sets C. The adc and sbb cases use the same step to
         // get a carry.
         a.Op(kVmCmp, A::R(0), A::Imm(1));
         a.Op(kVmInc, A::R(1));
       },
       {{1, 1}}, 0},
      {"dec to negative sets S",
       [](A& a) { a.Op(kVmDec, A::R(0)); }, {{0, ~0u}}, S},
      {"div by zero leaves the operand",
       [](A& a) {
         a.Op(kVmMov, A::R(0), A::Imm(7));
         a.Op(kVmDiv, A::R(0), A::Imm(0));
         a.Op(kVmMov, A::R(1), A::Imm(7));
         a.Op(kVmDiv, A::R(1), A::Imm(2));
       },
       {{0, 7}, {1, 3}}, 0},
      {"shl by 0 takes C from bit 0",
       [](A& a) {
         a.Op(kVmMov, A::R(0), A::Imm(1));
         // C is set although nothing moves out: bit 0 of the operand decides it when the count is
         // 0.
         a.Op(kVmShl, A::R(0), A::Imm(0));
       },
       {{0, 1}}, C},
      {"shl by 32 shifts by 0",
       [](A& a) {
         a.Op(kVmMov, A::R(0), A::Imm(2));
         // The count is taken modulo 32. The operand 2 has bit 0 clear, so C stays clear, unlike
         // the case above.
         a.Op(kVmShl, A::R(0), A::Imm(32));
       },
       {{0, 2}}, 0},
      {"shl out of the top sets C and Z",
       [](A& a) {
         a.Op(kVmMov, A::R(0), A::Imm(0x80000000u));
         // A shift reports both flags for a zero result with a carry, where add reports only Z.
         a.Op(kVmShl, A::R(0), A::Imm(1));
       },
       {{0, 0}}, C | Z},
      {"shr carries the last bit out",
       [](A& a) {
         a.Op(kVmMov, A::R(0), A::Imm(3));
         a.Op(kVmShr, A::R(0), A::Imm(1));
       },
       {{0, 1}}, C},
      {"sar keeps the sign",
       [](A& a) {
         a.Op(kVmMov, A::R(0), A::Imm(0x80000000u));
         a.Op(kVmSar, A::R(0), A::Imm(4));
       },
       {{0, 0xF8000000u}}, S},
      {"neg of one", [](A& a) {
         a.Op(kVmMov, A::R(0), A::Imm(1));
         a.Op(kVmNeg, A::R(0));
       }, {{0, ~0u}}, C | S},
      {"neg of zero", [](A& a) { a.Op(kVmNeg, A::R(0)); }, {{0, 0}}, Z},
      {"not keeps flags",
       [](A& a) {
         // Subtracting R1 from itself sets Z, which must survive the not even though that gives a
         // nonzero value.
         a.Op(kVmSub, A::R(1), A::R(1));
         a.Op(kVmNot, A::R(0));
       },
       {{0, ~0u}}, Z},
      {"adc adds the carry",
       [](A& a) {
         a.Op(kVmCmp, A::R(0), A::Imm(1));
         a.Op(kVmAdc, A::R(1), A::Imm(5));
       },
       {{1, 6}}, 0},
      {"adc with carry that wraps to the same value sets C",
       [](A& a) {
         a.Op(kVmCmp, A::R(0), A::Imm(1));
         a.Op(kVmMov, A::R(1), A::Imm(7));
         // 7 + 0xFFFFFFFF + 1 comes back to 7. The result is not below the old value, so a plain
         // less-than test would miss the wrap; with a carry coming in, an equal result must count
         // as one too. The mov before it leaves the carry alone.
         a.Op(kVmAdc, A::R(1), A::Imm(~0u));
       },
       {{1, 7}}, C},
      {"sbb subtracts the carry",
       [](A& a) {
         a.Op(kVmCmp, A::R(0), A::Imm(1));
         a.Op(kVmMov, A::R(1), A::Imm(10));
         a.Op(kVmSbb, A::R(1), A::Imm(3));
       },
       {{1, 6}}, 0},
      {"and or xor test",
       [](A& a) {
         a.Op(kVmMov, A::R(0), A::Imm(0xF0));
         a.Op(kVmAnd, A::R(0), A::Imm(0x3C));
         a.Op(kVmMov, A::R(1), A::Imm(0x0F));
         a.Op(kVmOr, A::R(1), A::Imm(0x30));
         a.Op(kVmMov, A::R(2), A::Imm(0xFF));
         a.Op(kVmXor, A::R(2), A::Imm(0x0F));
         // 0x30 & 0x0F is 0, which sets Z, while R0 keeps the 0x30 from the and.
         a.Op(kVmTest, A::R(0), A::Imm(0x0F));
       },
       {{0, 0x30}, {1, 0x3F}, {2, 0xF0}}, Z},
      {"mul keeps the low half",
       [](A& a) {
         a.Op(kVmMov, A::R(0), A::Imm(0x10001));
         // The full product is 0x100020001; the bits above 32 are dropped and the flags stay as
         // they were.
         a.Op(kVmMul, A::R(0), A::Imm(0x10001));
       },
       {{0, 0x20001}}, 0},
      {"movzx and movsx take a byte",
       [](A& a) {
         a.Op(kVmMov, A::R(2), A::Imm(0x1280));
         a.Op(kVmMovzx, A::R(0), A::R(2));
         a.Op(kVmMovsx, A::R(1), A::R(2));
       },
       {{0, 0x80}, {1, 0xFFFFFF80u}}, 0},
      {"xchg swaps",
       [](A& a) {
         a.Op(kVmMov, A::R(0), A::Imm(1));
         a.Op(kVmMov, A::R(1), A::Imm(2));
         a.Op(kVmXchg, A::R(0), A::R(1));
       },
       {{0, 2}, {1, 1}}, 0},
      {"ret on an empty stack ends the run",
       [](A& a) {
         // R7 still equals the memory size, which marks the stack as empty, so the mov behind the
         // ret never runs.
         a.Op(kVmRet);
         a.Op(kVmMov, A::R(0), A::Imm(9));
       },
       {{0, 0}, {7, kVmMemorySize}}, 0},
      {"call and ret",
       [](A& a) {
         int sub = a.NewLabel(), end = a.NewLabel();
         a.Jump(kVmCall, sub);
         a.Op(kVmMov, A::R(1), A::Imm(2));
         // The subroutine lies right behind the main path, so without this jump it would run a
         // second time and its ret would end the program on an empty stack.
         a.Jump(kVmJmp, end);
         a.Place(sub);
         a.Op(kVmMov, A::R(0), A::Imm(1));
         a.Op(kVmRet);
         a.Place(end);
         a.Op(kVmNop);
       },
       {{0, 1}, {1, 2}, {7, kVmMemorySize}}, 0},
      {"a backward loop",
       [](A& a) {
         int loop = a.NewLabel();
         a.Op(kVmMov, A::R(0), A::Imm(10));
         a.Place(loop);
         a.Op(kVmAdd, A::R(1), A::Imm(3));
         // The dec must come right before the jump, because add sets the flags too. Ten passes of
         // 3 give 30, and the last dec leaves Z.
         a.Op(kVmDec, A::R(0));
         a.Jump(kVmJnz, loop);
       },
       {{0, 0}, {1, 30}}, Z},
      {"push pop and flags through the stack",
       [](A& a) {
         a.Op(kVmPush, A::Imm(0x55));
         // The flags word is pushed last, so popf takes it first and pushf puts it back. The pops
         // then give C | S to R1 and 0x55 to R0.
         a.Op(kVmPush, A::Imm(C | S));
         a.Op(kVmPopf);
         a.Op(kVmPushf);
         a.Op(kVmPop, A::R(1));
         a.Op(kVmPop, A::R(0));
       },
       {{0, 0x55}, {1, C | S}, {7, kVmMemorySize}}, C | S},
      {"pusha and popa restore every register",
       [](A& a) {
         for (int k = 0; k < 7; k++) a.Op(kVmMov, A::R(k), A::Imm(100 + k));
         a.Op(kVmPusha);
         // Clearing the registers between the two instructions proves that popa brings the values
         // back from the stack.
         for (int k = 0; k < 7; k++) a.Op(kVmMov, A::R(k), A::Imm(0));
         a.Op(kVmPopa);
       },
       {{0, 100}, {1, 101}, {6, 106}, {7, kVmMemorySize}}, 0},
      {"a jump to an index past the end ends the run",
       [](A& a) {
         int far = a.NewLabel();
         a.Jump(kVmJmp, far);
         a.Op(kVmMov, A::R(0), A::Imm(1));
         a.Place(far);
       },
       {{0, 0}}, 0},
  };
  // Once with the specialised handlers and once with the general ones alone, as in the module.
  for (bool specialised : {true, false}) {
    SCOPED_TRACE(specialised ? "specialised handlers" : "general handlers only");
    FilterVm::UseSpecialisedHandlers(specialised);
    for (const InstructionCase& c : cases) {
      // Each case gets a new assembler and machine, so no memory or flags carry over from the case
      // before.
      VmAssembler a;
      c.program(a);
      Machine m;
      m.Load(a.Finish());
      m.Run();
      EXPECT_TRUE(m.ok) << c.name;
      for (auto& r : c.expectRegs) {
        EXPECT_EQ(m.vm.reg[r.first], r.second) << c.name << " R" << r.first;
      }
      EXPECT_EQ(m.vm.flags, c.expectFlags) << c.name;
    }
  }
  // The switch is static and would otherwise stay off for the tests that run after this one.
  FilterVm::UseSpecialisedHandlers(true);
}

TEST(FilterVm, ConditionalJumpsFollowTheFlags) {
  struct Case {
    VmOpcode jump;
    uint32_t flags;
    bool taken;
  } cases[] = {
      {kVmJz, Z, true},   {kVmJz, 0, false},  {kVmJnz, 0, true},     {kVmJnz, Z, false},
      {kVmJs, S, true},   {kVmJs, C, false},  {kVmJns, C, true},     {kVmJns, S, false},
      {kVmJb, C, true},   {kVmJb, Z, false},  {kVmJbe, Z, true},     {kVmJbe, C, true},
      {kVmJbe, S, false}, {kVmJa, S, true},   {kVmJa, C, false},     {kVmJa, Z, false},
      {kVmJae, Z, true},  {kVmJae, C, false},
  };
  for (const Case& c : cases) {
    VmAssembler a;
    int skip = a.NewLabel();
    // A run starts with clear flags, so the program loads them itself through the stack. R0 then
    // stays 0 if the jump is taken and becomes 1 if it falls through.
    a.Op(kVmPush, A::Imm(c.flags));
    a.Op(kVmPopf);
    a.Jump(c.jump, skip);
    a.Op(kVmMov, A::R(0), A::Imm(1));
    a.Place(skip);
    a.Op(kVmNop);
    Machine m;
    m.Load(a.Finish());
    m.Run();
    EXPECT_EQ(m.vm.reg[0], c.taken ? 0u : 1u) << "opcode " << int(c.jump) << " flags " << c.flags;
  }
}

TEST(FilterVm, MemoryOperandsWrapAndUseTheSpareBytes) {
  VmAssembler a;
  a.Op(kVmMov, A::Abs(0x100), A::R(0));
  a.OpB(kVmMov, A::Abs(0x108), A::R(0));
  // A dword at the last address is not split around the end: its bytes 44 33 22 11 go to 0x3FFFF
  // through 0x40002, the last three into the spare bytes past the memory size.
  a.Op(kVmMov, A::Abs(0x3FFFF), A::R(0));
  a.Op(kVmMov, A::R(1), A::Abs(0x3FFFF));
  a.Op(kVmMov, A::Mem(2, 0x20), A::R(0));  // R2 = 0x40000: the address wraps to 0x20
  // 0x40023 wraps to 0x23, the top byte of the dword just stored at 0x20, so R3 becomes 0x11.
  a.OpB(kVmMov, A::R(3), A::Mem(2, 0x23));
  Machine m;
  m.Load(a.Finish());
  m.Run({{0, 0x11223344}, {2, 0x40000}});
  EXPECT_EQ(m.Dword(0x100), 0x11223344u);
  // The byte store writes 0x44 alone; the other three bytes are still zero as in a new machine.
  EXPECT_EQ(m.Dword(0x108), 0x44u);
  EXPECT_EQ(m.vm.Memory()[0x3FFFF], 0x44);
  EXPECT_EQ(m.vm.Memory()[0x40002], 0x11);
  EXPECT_EQ(m.vm.reg[1], 0x11223344u);
  EXPECT_EQ(m.Dword(0x20), 0x11223344u);
  EXPECT_EQ(m.vm.reg[3], 0x11u);
}

TEST(FilterVm, AnImmediateThatIsWrittenKeepsItsValueForTheNextRun) {
  VmAssembler a;
  // The exchange writes R0's old value into the operand held in the loaded program. The first run
  // leaves 9 there, and the second run, without a reload, picks it up.
  a.Op(kVmXchg, A::R(0), A::Imm(5));
  Machine m;
  m.Load(a.Finish());
  m.Run({{0, 9}});
  EXPECT_EQ(m.vm.reg[0], 5u);
  m.Run({{0, 1}});
  EXPECT_EQ(m.vm.reg[0], 9u);
}

TEST(FilterVm, ARunawayProgramEndsAtTheBudget) {
  VmAssembler a;
  int loop = a.NewLabel();
  a.Place(loop);
  a.Op(kVmInc, A::R(0));
  a.Jump(kVmJmp, loop);
  Machine m;
  m.Load(a.Finish());
  m.Run();
  // A false result tells a run stopped by the budget from one that ended by itself.
  EXPECT_FALSE(m.ok);
  // Every instruction counts, and the loop runs two per pass.
  EXPECT_EQ(m.vm.reg[0], uint32_t(FilterVm::kInstructionBudget / 2));
}

// A jump immediate below 256 is relative to the jumping instruction; from 256 on it is absolute.
TEST(FilterLoader, JumpImmediatesBecomeInstructionIndexes) {
  struct Case {
    uint32_t immediate;
    uint32_t expected;  // from the jump at index 200
  } cases[] = {{3, 203}, {7, 207}, {8, 192}, {15, 199}, {16, 208}, {135, 327},
               {136, 72}, {255, 191}, {256, 0}, {300, 44}};
  for (const Case& c : cases) {
    BitWriter out;
    // Holds the place of the check byte, which can only be worked out once the rest is written.
    out.Put(0, 8);
    out.Put(0, 1);  // no static data
    // The six-bit field holds the opcode number plus 24: 39 is written as 63, and the jump's 8 as
    // 32. The 200 fillers put the jump at index 200, far enough in for a backward distance of 128.
    for (int i = 0; i < 200; i++) out.Put(39 + 24, 6);  // NOP
    out.Put(8 + 24, 6);  // JMP
    out.Put(0, 2);
    PutVmNumber(out, c.immediate);
    out.AlignToByte();
    std::vector<uint8_t> code = out.Bytes();
    // The check byte is the XOR of all the bytes after it; with any other value the loader would
    // drop the whole program.
    for (size_t i = 1; i < code.size(); i++) code[0] ^= code[i];
    Machine m;
    m.Load(code);
    // 200 fillers, the jump and the closing ret make at least 202 instructions. The fatal check
    // keeps the index below inside the program.
    ASSERT_GE(m.program.code.Size(), 202u);
    EXPECT_EQ(m.program.code[200].opcode, kVmJmp);
    EXPECT_EQ(m.program.code[200].op1.value, c.expected) << c.immediate;
  }
}

TEST(FilterLoader, ABadCheckByteLeavesOnlyTheFinalRet) {
  VmAssembler a;
  a.Op(kVmMov, A::R(0), A::Imm(1));
  std::vector<uint8_t> code = a.Finish();
  // One flipped bit breaks the XOR over the code. Loading reports no error; the program just
  // becomes a lone ret that does nothing when run.
  code[0] ^= 1;
  Machine m;
  m.Load(code);
  ASSERT_EQ(m.program.code.Size(), 1u);
  EXPECT_EQ(m.program.code[0].opcode, kVmRet);
}

TEST(FilterLoader, StaticDataIsReadBeforeTheInstructions) {
  VmAssembler a;
  a.SetStaticData({1, 2, 3});
  a.Op(kVmMov, A::R(0), A::Imm(1));
  Machine m;
  m.Load(a.Finish());
  ASSERT_EQ(m.program.staticData.Size(), 3u);
  EXPECT_EQ(m.program.staticData[2], 3);
  // Finding the mov at index 0 shows that decoding resumed at the exact bit where the static data
  // ended.
  EXPECT_EQ(m.program.code[0].opcode, kVmMov);
}

}  // namespace
