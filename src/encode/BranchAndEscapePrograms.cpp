// Bytecode for the Itanium branch filter and the case-escape expansion.
#include "codec/FilterProgramFormat.h"
#include "encode/FilterPrograms.h"
#include "encode/VmAssembler.h"

namespace {

using A = VmAssembler;

// The three-bit slot masks of bundle templates 16..31 come in equal pairs, so eight of them fit
// in one immediate, three bits per pair.
constexpr uint32_t kPairedSlotMasks = 4u | 6u << 3 | 0u << 6 | 7u << 9 | 4u << 12 | 0u << 15 |
                                      4u << 18 | 0u << 21;

}  // namespace

// Itanium: R4 the block length (22 .. 0x3BFFF), R6 the file position, R3 the global area; no
// register is sent. For slot s the 20-bit target field and the 4-bit opcode field lie 24 bits
// apart at the same shift 2 + s, in the dword at byte 2 + 5s of the bundle, so one dword read
// and one XOR of the old and new field bits replace the bit-field helpers. While the slots are
// visited R5 walks their dwords and R0, free then, is a scratch register; R5 ends 17 bytes past
// the bundle, which gives the bundle position back.
std::vector<uint8_t> ItaniumProgram(uint32_t* usedBits) {
  VmAssembler a;
  int bundle = a.NewLabel(), slot = a.NewLabel(), skip = a.NewLabel(), plain = a.NewLabel();
  a.Op(kVmMov, A::R(2), A::R(6));
  a.Op(kVmShr, A::R(2), A::Imm(4));  // the bundle number of position 0
  a.Op(kVmSub, A::R(4), A::Imm(21));
  a.Place(bundle);
  a.Op(kVmMovzx, A::R(3), A::Mem(0));
  a.Op(kVmAnd, A::R(3), A::Imm(0x1F));
  a.Op(kVmSub, A::R(3), A::Imm(16));
  a.Jump(kVmJb, plain);  // templates below 16 have no branch slots
  a.Op(kVmShr, A::R(3), A::Imm(1));
  a.Op(kVmMul, A::R(3), A::Imm(3));
  a.Op(kVmMov, A::R(1), A::Imm(kPairedSlotMasks));
  a.Op(kVmShr, A::R(1), A::R(3));  // bit s: slot s may hold a branch
  a.Op(kVmMov, A::R(5), A::R(0));
  a.Op(kVmAdd, A::R(5), A::Imm(2));
  a.Op(kVmMov, A::R(6), A::Imm(2));  // the field shift of slot 0
  a.Place(slot);
  a.Op(kVmTest, A::R(1), A::Imm(1));
  a.Jump(kVmJz, skip);
  a.Op(kVmMovzx, A::R(0), A::Mem(5, 3));
  a.Op(kVmShr, A::R(0), A::R(6));
  a.Op(kVmAnd, A::R(0), A::Imm(15));
  a.Op(kVmCmp, A::R(0), A::Imm(5));
  a.Jump(kVmJnz, skip);
  a.Op(kVmMov, A::R(3), A::Mem(5));
  a.Op(kVmShr, A::R(3), A::R(6));
  a.Op(kVmAnd, A::R(3), A::Imm(0xFFFFF));  // the target field
  a.Op(kVmMov, A::R(0), A::R(3));
  a.Op(kVmSub, A::R(0), A::R(2));
  a.Op(kVmAnd, A::R(0), A::Imm(0xFFFFF));
  a.Op(kVmXor, A::R(0), A::R(3));
  a.Op(kVmShl, A::R(0), A::R(6));
  a.Op(kVmXor, A::Mem(5), A::R(0));
  a.Place(skip);
  a.Op(kVmShr, A::R(1), A::Imm(1));
  a.Op(kVmAdd, A::R(5), A::Imm(5));
  a.Op(kVmInc, A::R(6));
  a.Op(kVmCmp, A::R(6), A::Imm(5));
  a.Jump(kVmJb, slot);
  a.Op(kVmMov, A::R(0), A::R(5));
  a.Op(kVmSub, A::R(0), A::Imm(17));
  a.Place(plain);
  a.Op(kVmAdd, A::R(0), A::Imm(16));
  a.Op(kVmInc, A::R(2));
  a.Op(kVmCmp, A::R(0), A::R(4));
  a.Jump(kVmJb, bundle);
  a.Op(kVmRet);  // the fitting bits that follow are never run
  return a.Finish(usedBits);
}

// Case escapes: R4 the block length (1 .. 0x1DFFF), R3 the global area; R0 reads, R1 writes
// from n on.
std::vector<uint8_t> CaseEscapeProgram(uint32_t* usedBits) {
  VmAssembler a;
  int loop = a.NewLabel(), store = a.NewLabel();
  a.Op(kVmMov, A::R(1), A::R(4));
  // The next input byte into R2, and whether it is the escape byte.
  auto next = [&](VmOpcode jump) {
    a.Op(kVmMovzx, A::R(2), A::Mem(0));
    a.Op(kVmInc, A::R(0));
    a.Op(kVmCmp, A::R(2), A::Imm(2));
    a.Jump(jump, store);
  };
  a.Place(loop);
  next(kVmJnz);  // a plain byte
  next(kVmJz);   // an escaped escape byte
  a.OpB(kVmSub, A::R(2), A::Imm(32));
  a.Place(store);
  a.OpB(kVmMov, A::Mem(1), A::R(2));
  a.Op(kVmInc, A::R(1));
  a.Op(kVmCmp, A::R(0), A::R(4));
  a.Jump(kVmJb, loop);
  a.Op(kVmSub, A::R(1), A::R(4));
  a.Op(kVmMov, A::Mem(3, kVmGlobalBlockLength), A::R(1));  // the output length
  a.Op(kVmMov, A::Mem(3, kVmGlobalBlockAddress), A::R(4));  // and address
  a.Op(kVmRet);  // the fitting bits that follow are never run
  return a.Finish(usedBits);
}
