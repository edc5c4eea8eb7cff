// Bytecode for the image (RGB) and audio prediction filters. Both keep what does not fit in the
// registers in memory cells of the global area.
#include "codec/FilterProgramFormat.h"
#include "encode/FilterPrograms.h"
#include "encode/VmAssembler.h"

namespace {

using A = VmAssembler;

// RGB cells over the register copies at the start of the global area (R3), which nothing
// reads back; the first holds n. The stack pointer R7 serves as the output position meanwhile.
constexpr uint32_t kRgbEnd = 4;      // 2n: the end of the output
constexpr uint32_t kRgbWidth = 8;    // R0 as sent: the width term plus 3
constexpr uint32_t kRgbChannel = 12;  // output address of the current channel's first byte
constexpr uint32_t kRgbRed = 16;     // R1 as sent
constexpr uint32_t kRgbStack = 20;   // R7 on entry

// Audio cells in the global area past its fixed part. R3 is moved there and never changes
// after. First the error sums, in the order in which the least is chosen: for each delta
// j = 0..3 the sum against -Vj, then against +Vj. Then per delta Vj and its coefficient Kj.
// V0 stays 0, so the two sums of j = 0 are both E0 (the first wins ties and changes nothing
// either) and K0's cell is free for the previous byte. One loop over j then serves the
// prediction and the sums; the search for the least sum runs backwards and takes equal sums,
// so that the first of them wins.
constexpr uint32_t kAudioCells = 0x40;
constexpr uint32_t kAudioSums = 32;
constexpr uint32_t kAudioV = 32;  // from a sum pair
constexpr uint32_t kAudioK = 36;
constexpr uint32_t kAudioPrevByte = kAudioK;  // K0, never used
constexpr uint32_t kAudioCount = 64;
constexpr uint32_t kAudioChannel = 68;  // output address of the current channel's first byte
constexpr uint32_t kAudioChannels = 72;
constexpr uint32_t kAudioChannelEnd = 76;  // n + channels

}  // namespace

// RGB: R0 the width term plus 3 (3 .. n), R1 the red position (below 2^31), R4 the block
// length (3 .. 0x1DFFF). R0 walks the left neighbour of the byte above (D[u - 3]), R1 the input,
// R2 holds the previous byte of the channel, R7 the output position; R4, R5 and R6 take the
// three distances of the predictor. With the width term in that range the byte above is inside
// the block exactly when R0 has reached the output, at n.
std::vector<uint8_t> RgbProgram(uint32_t* usedBits) {
  VmAssembler a;
  int channel = a.NewLabel(), byte = a.NewLabel(), test = a.NewLabel(), store = a.NewLabel();
  int absB = a.NewLabel(), absA = a.NewLabel(), pick = a.NewLabel(), notPrev = a.NewLabel();
  int useLeft = a.NewLabel(), colour = a.NewLabel(),
      colourTest = a.NewLabel();
  a.Op(kVmMov, A::Mem(3, kVmGlobalBlockAddress), A::R(4));
  a.Op(kVmMov, A::Mem(3, kRgbStack), A::R(7));
  a.Op(kVmMov, A::Mem(3, kRgbWidth), A::R(0));
  a.Op(kVmMov, A::Mem(3, kRgbRed), A::R(1));
  a.Op(kVmMov, A::Mem(3), A::R(4));
  a.Op(kVmMov, A::R(5), A::R(4));
  a.Op(kVmAdd, A::R(5), A::R(4));
  a.Op(kVmMov, A::Mem(3, kRgbEnd), A::R(5));
  a.Op(kVmXor, A::R(1), A::R(1));
  a.Op(kVmMov, A::R(7), A::R(4));
  a.Place(channel);
  a.Op(kVmMov, A::Mem(3, kRgbChannel), A::R(7));
  a.Op(kVmMov, A::R(0), A::R(7));
  a.Op(kVmSub, A::R(0), A::Mem(3, kRgbWidth));
  a.Op(kVmXor, A::R(2), A::R(2));
  a.Jump(kVmJmp, test);
  a.Place(byte);
  a.Op(kVmCmp, A::R(0), A::Mem(3));
  a.Op(kVmMov, A::R(4), A::R(2));  // MOV keeps the flags
  a.Jump(kVmJb, store);
  a.Op(kVmMovzx, A::R(6), A::Mem(0));     // L
  a.Op(kVmMovzx, A::R(4), A::Mem(0, 3));  // U
  a.Op(kVmSub, A::R(4), A::R(6));
  a.Op(kVmMov, A::R(5), A::R(2));
  a.Op(kVmSub, A::R(5), A::R(6));
  a.Op(kVmMov, A::R(6), A::R(4));
  a.Op(kVmAdd, A::R(6), A::R(5));  // prev + U - 2L
  a.Jump(kVmJns, absB);
  a.Op(kVmNeg, A::R(6));
  a.Place(absB);
  a.Op(kVmTest, A::R(5), A::R(5));
  a.Jump(kVmJns, absA);
  a.Op(kVmNeg, A::R(5));
  a.Place(absA);
  a.Op(kVmTest, A::R(4), A::R(4));
  a.Jump(kVmJns, pick);
  a.Op(kVmNeg, A::R(4));
  a.Place(pick);
  a.Op(kVmCmp, A::R(4), A::R(5));
  a.Jump(kVmJa, notPrev);
  a.Op(kVmCmp, A::R(4), A::R(6));
  a.Jump(kVmJa, notPrev);
  a.Op(kVmMov, A::R(4), A::R(2));
  a.Jump(kVmJmp, store);
  a.Place(notPrev);
  a.Op(kVmCmp, A::R(5), A::R(6));
  a.Jump(kVmJa, useLeft);
  a.Op(kVmMovzx, A::R(4), A::Mem(0, 3));
  a.Jump(kVmJmp, store);
  a.Place(useLeft);
  a.Op(kVmMovzx, A::R(4), A::Mem(0));
  a.Place(store);
  a.OpB(kVmSub, A::R(4), A::Mem(1));
  a.Op(kVmMovzx, A::R(2), A::R(4));
  a.OpB(kVmMov, A::Mem(7), A::R(2));
  a.Op(kVmInc, A::R(1));
  a.Op(kVmAdd, A::R(7), A::Imm(3));
  a.Op(kVmAdd, A::R(0), A::Imm(3));
  a.Place(test);
  a.Op(kVmCmp, A::R(7), A::Mem(3, kRgbEnd));
  a.Jump(kVmJb, byte);
  a.Op(kVmMov, A::R(7), A::Mem(3, kRgbChannel));
  a.Op(kVmInc, A::R(7));
  a.Op(kVmMov, A::R(5), A::Mem(3));
  a.Op(kVmAdd, A::R(5), A::Imm(3));
  a.Op(kVmCmp, A::R(7), A::R(5));
  a.Jump(kVmJb, channel);
  // Green back into red and blue, from the red position to n - 2 (as output addresses).
  a.Op(kVmMov, A::R(7), A::Mem(3, kRgbRed));
  a.Op(kVmAdd, A::R(7), A::Mem(3));
  a.Op(kVmMov, A::R(5), A::Mem(3, kRgbEnd));
  a.Op(kVmSub, A::R(5), A::Imm(2));
  a.Jump(kVmJmp, colourTest);
  a.Place(colour);
  a.OpB(kVmMov, A::R(6), A::Mem(7, 1));
  a.OpB(kVmAdd, A::Mem(7), A::R(6));
  a.OpB(kVmAdd, A::Mem(7, 2), A::R(6));
  a.Op(kVmAdd, A::R(7), A::Imm(3));
  a.Place(colourTest);
  a.Op(kVmCmp, A::R(7), A::R(5));
  a.Jump(kVmJb, colour);
  a.Op(kVmMov, A::R(7), A::Mem(3, kRgbStack));  // for the final RET
  a.Op(kVmRet);  // the fitting bits that follow are never run
  return a.Finish(usedBits);
}

// Audio: R0 the channel count (1 .. n), R4 the block length (1 .. 0x1DFFF), R3 the global
// area. R6 is the output position, from n + c while it is below R4, doubled to 2n; R1 reads the
// input; R0 walks the deltas or the sums; R2 and R5 are scratch. The deltas move on after a
// byte's sums rather than before the next prediction, which is the same.
std::vector<uint8_t> AudioProgram(uint32_t* usedBits) {
  VmAssembler a;
  int channel = a.NewLabel(), clear = a.NewLabel(), byte = a.NewLabel(), predict = a.NewLabel();
  int sums = a.NewLabel(), least = a.NewLabel(), adapted = a.NewLabel(), lower = a.NewLabel();
  int notLess = a.NewLabel();
  // Loops over cells from `top` down to the first sum, R0 pointing at the cell.
  auto loopFrom = [&](uint32_t top, uint32_t step, int label) {
    a.Op(kVmMov, A::R(0), A::R(3));
    a.Op(kVmAdd, A::R(0), A::Imm(top + step));
    a.Place(label);
    a.Op(kVmSub, A::R(0), A::Imm(step));
  };
  auto loopBack = [&](int label) {
    a.Op(kVmCmp, A::R(0), A::R(3));
    a.Jump(kVmJnz, label);
  };
  a.Op(kVmMov, A::Mem(3, kVmGlobalBlockAddress), A::R(4));
  a.Op(kVmAdd, A::R(3), A::Imm(kAudioCells));
  a.Op(kVmMov, A::Mem(3, kAudioChannels), A::R(0));
  a.Op(kVmAdd, A::R(0), A::R(4));
  a.Op(kVmMov, A::Mem(3, kAudioChannelEnd), A::R(0));
  a.Op(kVmMov, A::R(6), A::R(4));
  a.Op(kVmAdd, A::R(4), A::R(4));
  a.Place(channel);
  a.Op(kVmMov, A::Mem(3, kAudioChannel), A::R(6));
  loopFrom(kAudioCount, 4, clear);  // the count, the deltas, the coefficients and the sums
  a.Op(kVmMov, A::Mem(0), A::Imm(0));
  loopBack(clear);
  a.Place(byte);
  // The prediction: 8 times the previous byte plus each Kj times Vj.
  a.Op(kVmMov, A::R(5), A::Mem(3, kAudioPrevByte));
  a.Op(kVmShl, A::R(5), A::Imm(3));
  loopFrom(kAudioSums - 8, 8, predict);
  a.Op(kVmMov, A::R(2), A::Mem(0, kAudioV));
  a.Op(kVmMul, A::R(2), A::Mem(0, kAudioK));
  a.Op(kVmAdd, A::R(5), A::R(2));
  loopBack(predict);
  a.Op(kVmShr, A::R(5), A::Imm(3));
  a.Op(kVmMovzx, A::R(2), A::Mem(1));
  a.Op(kVmInc, A::R(1));
  a.OpB(kVmSub, A::R(5), A::R(2));
  a.OpB(kVmMov, A::Mem(6), A::R(5));
  // The error sums of the input byte times 8 against each delta, both signs.
  a.Op(kVmMovsx, A::R(2), A::R(2));
  a.Op(kVmShl, A::R(2), A::Imm(3));
  loopFrom(kAudioSums - 8, 8, sums);
  for (VmOpcode op : {kVmSub, kVmAdd}) {
    int positive = a.NewLabel();
    a.Op(kVmMov, A::R(5), A::R(2));
    a.Op(op, A::R(5), A::Mem(0, kAudioV));
    a.Jump(kVmJns, positive);
    a.Op(kVmNeg, A::R(5));
    a.Place(positive);
    a.Op(kVmAdd, op == kVmSub ? A::Mem(0) : A::Mem(0, 4), A::R(5));
  }
  loopBack(sums);
  a.Op(kVmMov, A::R(5), A::Mem(3, kAudioCount));
  a.Op(kVmInc, A::Mem(3, kAudioCount));
  a.Op(kVmTest, A::R(5), A::Imm(0x1F));
  a.Jump(kVmJnz, adapted);
  // The least sum, R2 its cell; each sum starts again from 0 once read. Sums stay far below
  // 2^32 - 1.
  a.Op(kVmMov, A::R(5), A::Imm(0xFFFFFFFFu));
  loopFrom(kAudioSums - 4, 4, least);
  a.Op(kVmCmp, A::Mem(0), A::R(5));
  a.Jump(kVmJa, notLess);
  a.Op(kVmMov, A::R(5), A::Mem(0));
  a.Op(kVmMov, A::R(2), A::R(0));
  a.Place(notLess);
  a.Op(kVmMov, A::Mem(0), A::Imm(0));
  loopBack(least);
  // Against -Vj Kj falls, against +Vj it rises, within -17 .. 16; j = 0 changes nothing.
  a.Op(kVmMov, A::R(0), A::R(2));
  a.Op(kVmAnd, A::R(0), A::Imm(0u - 8));
  a.Op(kVmCmp, A::R(0), A::R(3));
  a.Jump(kVmJz, adapted);
  a.Op(kVmAdd, A::R(0), A::Imm(kAudioK));
  a.Op(kVmMov, A::R(5), A::Mem(0));
  a.Op(kVmTest, A::R(2), A::Imm(4));
  a.Jump(kVmJz, lower);
  a.Op(kVmSub, A::R(5), A::Imm(16));
  a.Jump(kVmJns, adapted);
  a.Op(kVmInc, A::Mem(0));
  a.Jump(kVmJmp, adapted);
  a.Place(lower);
  a.Op(kVmAdd, A::R(5), A::Imm(16));
  a.Jump(kVmJs, adapted);
  a.Op(kVmDec, A::Mem(0));
  a.Place(adapted);
  // prevDelta = p - prevByte as a signed byte; V3 = V2; V2 = prevDelta - V1; V1 = prevDelta.
  a.Op(kVmMovzx, A::R(5), A::Mem(6));
  a.Op(kVmMov, A::R(2), A::R(5));
  a.OpB(kVmSub, A::R(5), A::Mem(3, kAudioPrevByte));
  a.Op(kVmMovsx, A::R(5), A::R(5));
  a.Op(kVmMov, A::Mem(3, kAudioPrevByte), A::R(2));
  a.Op(kVmMov, A::R(2), A::Mem(3, kAudioV + 16));
  a.Op(kVmMov, A::Mem(3, kAudioV + 24), A::R(2));
  a.Op(kVmMov, A::R(2), A::R(5));
  a.Op(kVmSub, A::R(2), A::Mem(3, kAudioV + 8));
  a.Op(kVmMov, A::Mem(3, kAudioV + 16), A::R(2));
  a.Op(kVmMov, A::Mem(3, kAudioV + 8), A::R(5));
  a.Op(kVmAdd, A::R(6), A::Mem(3, kAudioChannels));
  a.Op(kVmCmp, A::R(6), A::R(4));
  a.Jump(kVmJb, byte);
  a.Op(kVmMov, A::R(6), A::Mem(3, kAudioChannel));
  a.Op(kVmInc, A::R(6));
  a.Op(kVmCmp, A::R(6), A::Mem(3, kAudioChannelEnd));
  a.Jump(kVmJb, channel);
  a.Op(kVmRet);  // the fitting bits that follow are never run
  return a.Finish(usedBits);
}
