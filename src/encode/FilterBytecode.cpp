#include "encode/FilterBytecode.h"

#include "encode/FilterPrograms.h"
#include "encode/VmAssembler.h"

namespace {

using A = VmAssembler;

// x86 call (and jump) targets made absolute. Registers: R0 position (0), R1 the first position
// that no longer starts a candidate (block length - 4), R2 0x1000000, R4 the block length, R6
// the file position of the block. A marker byte placed right after the block (outside the
// output) ends the scan, so the loop over plain bytes needs no bounds check of its own; a
// marker found at R1 or later means the end.
std::vector<uint8_t> E8Program(bool withE9, uint32_t* usedBits) {
  VmAssembler a;
  int loop = a.NewLabel(), negative = a.NewLabel(), next = a.NewLabel(), end = a.NewLabel();
  a.OpB(kVmMov, A::Mem(4), A::Imm(0xE8));
  a.Place(loop);
  a.Op(kVmMovzx, A::R(5), A::Mem(0));
  a.Op(kVmInc, A::R(0));
  if (withE9) a.OpB(kVmAnd, A::R(5), A::Imm(0xFE));  // E8 and E9 differ in bit 0 only
  a.OpB(kVmCmp, A::R(5), A::Imm(0xE8));
  a.Jump(kVmJnz, loop);
  a.Op(kVmCmp, A::R(0), A::R(1));
  a.Jump(kVmJa, end);
  a.Op(kVmMov, A::R(5), A::Mem(0));  // the address field
  a.Op(kVmMov, A::R(3), A::R(0));
  a.Op(kVmAdd, A::R(3), A::R(6));  // its file offset
  a.Op(kVmTest, A::R(5), A::R(5));
  a.Jump(kVmJs, negative);
  a.Op(kVmCmp, A::R(5), A::R(2));
  a.Jump(kVmJae, next);
  a.Op(kVmSub, A::R(5), A::R(3));
  a.Op(kVmMov, A::Mem(0), A::R(5));
  a.Jump(kVmJmp, next);
  a.Place(negative);
  a.Op(kVmAdd, A::R(3), A::R(5));
  a.Jump(kVmJs, next);
  a.Op(kVmAdd, A::R(5), A::R(2));
  a.Op(kVmMov, A::Mem(0), A::R(5));
  a.Place(next);
  a.Op(kVmAdd, A::R(0), A::Imm(4));
  a.Jump(kVmJmp, loop);
  a.Place(end);
  a.Op(kVmRet);
  return a.Finish(usedBits);
}

// Byte-wise deltas per channel. The output goes to the n bytes below the global area (any place
// gives the same output bytes), so that its end is where a position counted up from -n wraps:
// the carry of the ADD that advances the output position ends a channel's loop without a
// compare. Registers: R0 channels, R1 source (0), R2 the current channel minus n, R3 the output
// address (0x3C000 - n), R5 the address of the output-address field. The channel loop is tested
// at its bottom: a source position below n always has an output position left, so the first
// pass of each loop is sound for n >= 1.
constexpr uint32_t kDeltaOutputEnd = kVmGlobalAddress;

std::vector<uint8_t> DeltaProgram(uint32_t* usedBits) {
  VmAssembler a;
  int channel = a.NewLabel(), byte = a.NewLabel();
  a.Op(kVmMov, A::Mem(5), A::R(3));
  a.Place(channel);
  a.Op(kVmMov, A::R(5), A::R(7));  // the previous byte: R7 is 0x40000, its low byte 0
  a.Op(kVmMov, A::R(6), A::R(2));
  a.Place(byte);
  a.OpB(kVmSub, A::R(5), A::Mem(1));
  a.OpB(kVmMov, A::Mem(6, kDeltaOutputEnd), A::R(5));
  a.Op(kVmInc, A::R(1));
  a.Op(kVmAdd, A::R(6), A::R(0));
  a.Jump(kVmJa, byte);  // neither carried past the end nor landed on it
  a.Op(kVmInc, A::R(2));
  a.Op(kVmCmp, A::R(1), A::R(4));
  a.Jump(kVmJb, channel);
  a.Op(kVmRet);
  return a.Finish(usedBits);
}

const StandardFilterSignature* Signature(StandardFilterKind kind) {
  for (const StandardFilterSignature& s : kStandardFilters) {
    if (s.kind == kind) return &s;
  }
  return nullptr;
}

std::vector<uint8_t> Program(StandardFilterKind kind, uint32_t* usedBits) {
  switch (kind) {
    case kFilterE8:
      return E8Program(false, usedBits);
    case kFilterE8E9:
      return E8Program(true, usedBits);
    case kFilterDelta:
      return DeltaProgram(usedBits);
    case kFilterItanium:
      return ItaniumProgram(usedBits);
    case kFilterRgb:
      return RgbProgram(usedBits);
    case kFilterAudio:
      return AudioProgram(usedBits);
    case kFilterCaseEscape:
      return CaseEscapeProgram(usedBits);
    default:
      return {};
  }
}

std::vector<uint8_t> Fitted(StandardFilterKind kind) {
  uint32_t usedBits = 0;
  std::vector<uint8_t> code = Program(kind, &usedBits);
  const StandardFilterSignature* s = Signature(kind);
  if (code.empty() || s == nullptr || !FitBytecode(code, usedBits, s->length, s->crc)) code.clear();
  return code;
}

}  // namespace

bool HasFilterBytecode(StandardFilterKind kind) { return kind >= kFilterE8 && kind <= kFilterCaseEscape; }

std::vector<uint8_t> UnfittedFilterBytecode(StandardFilterKind kind) {
  return Program(kind, nullptr);
}

const std::vector<uint8_t>& FilterBytecode(StandardFilterKind kind) {
  // Fitting searches a CRC for each kind once, on first use.
  static const std::vector<uint8_t> fitted[kFilterCaseEscape + 1] = {
      {},
      Fitted(kFilterE8),
      Fitted(kFilterE8E9),
      Fitted(kFilterItanium),
      Fitted(kFilterRgb),
      Fitted(kFilterAudio),
      Fitted(kFilterDelta),
      Fitted(kFilterCaseEscape),
  };
  return HasFilterBytecode(kind) ? fitted[kind] : fitted[0];
}

FilterRegisters FilterRegistersFor(StandardFilterKind kind, uint32_t blockLength,
                                   uint32_t channels, uint32_t redPosition) {
  FilterRegisters r;
  if (kind == kFilterE8 || kind == kFilterE8E9) {
    r.mask = (1u << 1) | (1u << 2);
    r.values[1] = blockLength - 4;
    r.values[2] = 0x1000000;
  } else if (kind == kFilterDelta) {
    r.mask = (1u << 0) | (1u << 2) | (1u << 3) | (1u << 5);
    r.values[0] = channels;
    r.values[2] = 0u - blockLength;
    r.values[3] = kDeltaOutputEnd - blockLength;
    r.values[5] = kVmGlobalAddress + kVmGlobalBlockAddress;
  } else if (kind == kFilterRgb) {
    r.mask = (1u << 0) | (1u << 1);
    r.values[0] = channels + 3;  // the row width, as the filter's width term expects it
    r.values[1] = redPosition;
  } else if (kind == kFilterAudio) {
    r.mask = 1u << 0;
    r.values[0] = channels;
  }
  return r;
}
