/*
 * Turns the bytes of a context-model block into symbols, one per call. StartBlock has to succeed
 * first: it reads the header, loads the coder and either builds a new model or goes on with the
 * statistics already there. For each symbol the coder yields a count, the model's frequencies tell
 * which sub-range holds it, then the coder is narrowed and the model updated. An escape repeats
 * this in shorter contexts through DecodeMasked. After a failed symbol, decoding stays blocked
 * until a block resets the model.
 */
#include "unpack/PpmModel.h"

#include "platform/Memory.h"
#include "unpack/UnpackEngineState.h"

using ppm::Context;
using ppm::State;

uint8_t PpmByteSource::Next() {
  BitInput& in = engine_.in;
  // The decoder takes many bytes per item, so it keeps its own margin against the buffer's end
  // instead of the loop's margin against the data's end. Past the data the bytes are zero.
  if (in.bytePos > BitInput::kBufferSize - kRefillMargin && !engine_.Refill()) return 0;
  return in.buffer[in.bytePos++];
}

bool PpmModel::StartBlock() {
  uint32_t flags = source_.Next();
  bool reset = (flags & 0x20) != 0;
  uint32_t megabytes = 0;
  if (reset) {
    megabytes = source_.Next();
  } else if (!model_.Memory().Started() || damaged_) {
    return false;
  }
  if (flags & 0x40) engine_.escapeByte = source_.Next();
  // Takes four bytes from the source before the order is checked, so a block with order code 0
  // consumes them too.
  coder_.Init(source_);
  if (reset) {
    int order = int(flags & 0x1F) + 1;
    // Codes 1..15 give orders 2..16; beyond that each step adds 3, so code 16 gives 19 and code 31
    // gives 64, the model's limit.
    if (order > 16) order = 16 + (order - 16) * 3;
    if (order == 1) {
      Release();
      return false;
    }
    if (!model_.Memory().Start(megabytes + 1)) RaiseOutOfMemory();
    model_.Start(order);
    damaged_ = false;
    failure_ = PpmFailure::kNone;
  }
  return model_.HasContext();
}

void PpmModel::Release() { model_.Memory().Stop(); }

int PpmModel::DecodeSymbol() {
  PpmContextModel& m = model_;
  if (damaged_) return -1;
  if (!m.Memory().Started()) return Corrupt(PpmFailure::kNoModel);
  Context* c = m.MinContext();
  if (!m.InArena(m.OffsetOf(c))) return Corrupt(PpmFailure::kContextOutside);
  if (c->numStats != 1) {
    if (!m.InArena(c->Stats())) return Corrupt(PpmFailure::kStatsOutside);
    State* s = m.StatsOf(c);
    m.PrefetchSuccessor(s);
    uint32_t scale = c->summFreq;
    uint32_t count = coder_.CurrentCount(scale);
    if (count >= scale) return Corrupt(PpmFailure::kCountOutside);
    uint32_t high = s->freq;
    if (count < high) {
      coder_.Decode(0, high);
      m.FirstSymbolHit(s, high, scale);
    } else {
      // The escape estimate of a context looks at the last symbol found.
      if (m.FoundState() == nullptr) return Corrupt(PpmFailure::kNoPreviousSymbol);
      int left = c->numStats - 1;
      for (;;) {
        high += (++s)->freq;
        if (high > count) {
          // Narrow the coder first: LaterSymbolHit raises the frequency and may swap the state
          // with its neighbour. With frequencies 5 and 3 and count 7, high reaches 8 and the
          // sub-range is 5 to 8.
          coder_.Decode(high - s->freq, high);
          m.LaterSymbolHit(s);
          break;
        }
        if (--left == 0) {
          coder_.Decode(high, scale);
          m.EscapeFromAll();
          break;
        }
      }
    }
  } else {
    if (m.FoundState() == nullptr) return Corrupt(PpmFailure::kNoPreviousSymbol);
    m.PrefetchSuccessor(c->OneState());
    uint16_t& probability = m.BinaryProbability();
    if (coder_.CurrentShiftCount(ppm::kBinScaleBits) < probability) {
      // The probability is a reference into the model's table, so the coder must use it before
      // BinaryHit changes it, for example from 8192 to 8256.
      coder_.Decode(0, probability);
      m.BinaryHit(probability);
    } else {
      coder_.Decode(probability, ppm::kBinScale);
      m.BinaryEscape(probability);
    }
  }
  while (m.FoundState() == nullptr) {
    // The escape narrowed the range, which must be widened before the next count divides it.
    coder_.Normalize();
    if (!m.EscapeToSuffix()) return Corrupt(PpmFailure::kSuffixOutside);
    PpmFailure failure = DecodeMasked();
    if (failure != PpmFailure::kNone) return Corrupt(failure);
  }
  int symbol = m.FoundState()->symbol;
  m.FinishSymbol();
  coder_.Normalize();
  return symbol;
}

PpmFailure PpmModel::DecodeMasked() {
  PpmContextModel& m = model_;
  Context* c = m.MinContext();
  if (!m.InArena(c->Stats())) return PpmFailure::kStatsOutside;
  int unmasked = m.UnmaskedCount();
  uint32_t escapeFreq;
  ppm::See* see = m.EscapeEstimate(unmasked, &escapeFreq);
  // The unmasked states in order; a context holds at most 256.
  State* candidates[256];
  State* s = m.StatsOf(c);
  State* end = s + c->numStats;
  uint32_t total = 0;
  for (int n = 0; n < unmasked; n++, s++) {
    while (s < end && m.IsMasked(s->symbol)) s++;
    if (s == end) return PpmFailure::kMaskedStatsMissing;
    total += s->freq;
    candidates[n] = s;
  }
  uint32_t scale = escapeFreq + total;
  uint32_t count = coder_.CurrentCount(scale);
  if (count >= scale) return PpmFailure::kMaskedCountOutside;
  if (count < total) {
    uint32_t high = 0;
    // Since count is below total, the search ends within the candidates. With frequencies 4 and 2
    // and count 4, high goes to 4, then 6, and picks the second.
    int n = 0;
    while ((high += candidates[n]->freq) <= count) n++;
    coder_.Decode(high - candidates[n]->freq, high);
    m.MaskedHit(see, candidates[n]);
  } else {
    coder_.Decode(total, scale);
    // The found state stays null, so DecodeSymbol tries a shorter context.
    m.MaskedEscape(see, scale);
  }
  return PpmFailure::kNone;
}
