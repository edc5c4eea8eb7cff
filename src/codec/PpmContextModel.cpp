/*
 * Grows and ages the statistics of an adaptive PPM coder inside one arena. Start fixes the order,
 * and Restart lays down a root context holding all 256 symbols. When a coded symbol has no ready
 * successor at full order, FinishSymbol calls UpdateModel, which has CreateSuccessors turn text
 * positions into contexts and then adds the symbol to the longer contexts that lacked it. Rescale
 * halves a context's frequencies once one passes kMaxFreq. A failed allocation makes UpdateModel
 * discard everything and Restart, so allocation order decides when that happens.
 */
#include "codec/PpmContextModel.h"

#include <utility>

using ppm::Context;
using ppm::kMaxFreq;
using ppm::State;

namespace {

constexpr uint16_t kInitBinEsc[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x64A1, 0x5ABC, 0x6632, 0x6051};

}  // namespace

PpmContextModel::PpmContextModel() {
  // Values are even because prevSuccess_ fills bit 0 of the same binSumm_ column index.
  ns2BSIndx_[0] = 0;
  ns2BSIndx_[1] = 2;
  for (int i = 2; i < 11; i++) ns2BSIndx_[i] = 4;
  for (int i = 11; i < 256; i++) ns2BSIndx_[i] = 6;
  for (int i = 0; i < 3; i++) ns2Indx_[i] = uint8_t(i);
  // Runs of equal rows grow by one: index 3 gets row 3, indexes 4 and 5 row 4, 6 to 8 row 5. The
  // last run ends exactly at 255 with row 24, the last row of see_.
  for (int i = 3, row = 3, left = 1, step = 1; i < 256; i++) {
    ns2Indx_[i] = uint8_t(row);
    if (--left == 0) {
      left = ++step;
      row++;
    }
  }
  for (int i = 0; i < 256; i++) hb2Flag_[i] = i < 0x40 ? 0 : 8;
  dummySee_.summ = 0;
  // At this shift See::Update does nothing, so callers can treat the cell for 256-symbol contexts
  // like a real one.
  dummySee_.shift = ppm::kPeriodBits;
  dummySee_.count = 64;
  ClearMask();
}

void PpmContextModel::Start(int order) {
  maxOrder_ = order;
  escCount_ = 1;
  Restart();
  // Restart counts itself, so the counter is cleared after the call.
  restarts_ = 0;
}

void PpmContextModel::Restart() {
  restarts_++;
  base_ = memory_.Base();
  std::memset(charMask_, 0, sizeof(charMask_));
  memory_.Init();
  // Order 6 gives -7, and orders from 12 up give -13. While runLength_ is negative, its sign bits
  // select the upper 32 columns of binSumm_.
  initRL_ = -(maxOrder_ < 12 ? maxOrder_ : 12) - 1;
  // A fresh arena always has room for the root: one context and 128 units of states.
  Context* root = ContextAt(memory_.AllocContext());
  root->SetSuffix(0);
  orderFall_ = maxOrder_;
  root->numStats = 256;
  // 256 symbols of frequency 1, plus 1 left over for the escape.
  root->summFreq = 257;
  uint32_t stats = memory_.AllocUnits(128);
  root->SetStats(stats);
  State* s = StatsOf(root);
  for (int i = 0; i < 256; i++) {
    s[i].symbol = uint8_t(i);
    s[i].freq = 1;
    s[i].SetSuccessor(0);
  }
  minContext_ = maxContext_ = root;
  foundState_ = s;
  runLength_ = initRL_;
  prevSuccess_ = 0;
  for (int i = 0; i < 128; i++) {
    for (int k = 0; k < 8; k++) {
      // For i = 0 and k = 0 this is 16384 - 15581 / 2 = 8594; the inner loop repeats it in every
      // eighth column.
      uint16_t value = uint16_t(ppm::kBinScale - kInitBinEsc[k] / (i + 2));
      for (int m = 0; m < 64; m += 8) binSumm_[i][k + m] = value;
    }
  }
  for (int i = 0; i < 25; i++) {
    for (ppm::See& see : see_[i]) {
      see.shift = ppm::kPeriodBits - 4;
      // Row 0 stores 10 << 3 = 80, which Mean first reads back as 10.
      see.summ = uint16_t((5 * i + 10) << see.shift);
      see.count = 4;
    }
  }
}

void PpmContextModel::Rescale() {
  Context* c = minContext_;
  int oldCount = c->numStats;
  State* stats = StatsOf(c);
  // The found state moves to the front; the others keep their order.
  for (State* p = foundState_; p != stats; p--) std::swap(p[0], p[-1]);
  stats[0].freq = uint8_t(stats[0].freq + 4);
  c->summFreq = uint16_t(c->summFreq + 4);
  int escFreq = c->summFreq - stats[0].freq;
  // Rounds the halving up unless orderFall_ is 0; only then can a frequency of 1 drop to 0 and its
  // symbol be removed.
  int adder = orderFall_ != 0;
  stats[0].freq = uint8_t((stats[0].freq + adder) >> 1);
  int summ = stats[0].freq;
  for (int i = 1; i < oldCount; i++) {
    State* p = &stats[i];
    escFreq -= p->freq;
    p->freq = uint8_t((p->freq + adder) >> 1);
    summ += p->freq;
    if (p[0].freq > p[-1].freq) {
      State moved = *p;
      State* q = p;
      do {
        q[0] = q[-1];
      } while (--q != stats && moved.freq > q[-1].freq);
      *q = moved;
    }
  }
  int count = oldCount;
  // The array is sorted by falling frequency, so zeros sit at the end; the first state is never
  // zero, which stops the scan.
  if (stats[count - 1].freq == 0) {
    int zeros = 0;
    do {
      zeros++;
    } while (stats[count - 1 - zeros].freq == 0);
    // Each removed symbol had frequency 1, which now goes to the escape share.
    escFreq += zeros;
    count -= zeros;
    c->numStats = uint16_t(count);
    if (count == 1) {
      State only = stats[0];
      do {
        only.freq = uint8_t(only.freq - (only.freq >> 1));
        escFreq >>= 1;
      } while (escFreq > 1);
      // The state was copied out first: freeing writes a list link into the array, and the inline
      // state overlaps the stats offset read here.
      memory_.FreeUnits(c->Stats(), (oldCount + 1) >> 1);
      *c->OneState() = only;
      foundState_ = c->OneState();
      return;
    }
  }
  escFreq -= escFreq >> 1;
  c->summFreq = uint16_t(summ + escFreq);
  int oldUnits = (oldCount + 1) >> 1, newUnits = (count + 1) >> 1;
  // Shrinking may move the array, so foundState_ is taken again afterwards.
  if (oldUnits != newUnits) c->SetStats(memory_.ShrinkUnits(c->Stats(), oldUnits, newUnits));
  foundState_ = StatsOf(c);
}

// Collects the states along the suffix chain that still point at the same text position, then
// gives each its own one-symbol context. `skip` leaves out foundState_, which the caller then
// links itself; `p1` is its state in the suffix context, if already located. Returns the longest
// context, or null on failure.
Context* PpmContextModel::CreateSuccessors(bool skip, State* p1) {
  Context* c = minContext_;
  uint32_t upBranch = foundState_->Successor();
  State* chain[ppm::kMaxOrder];
  int depth = 0;
  State* p;
  if (!skip) {
    chain[depth++] = foundState_;
    if (c->Suffix() == 0) goto no_loop;
  }
  if (p1 != nullptr) {
    p = p1;
    c = ContextAt(c->Suffix());
    goto loop_entry;
  }
  do {
    c = ContextAt(c->Suffix());
    if (c->numStats != 1) {
      p = StatsOf(c);
      while (p->symbol != foundState_->symbol) p++;
    } else {
      p = c->OneState();
    }
  loop_entry:
    // A different successor is a context that already exists, and the new ones are chained onto
    // it.
    if (p->Successor() != upBranch) {
      c = ContextAt(p->Successor());
      break;
    }
    if (depth >= ppm::kMaxOrder) return nullptr;
    chain[depth++] = p;
  } while (c->Suffix() != 0);
no_loop:
  if (depth == 0) return c;
  State up;
  up.symbol = base_[upBranch];
  up.SetSuccessor(upBranch + 1);
  if (c->numStats != 1) {
    if (OffsetOf(c) <= memory_.text) return nullptr;
    p = StatsOf(c);
    while (p->symbol != up.symbol) p++;
    uint32_t cf = p->freq - 1u;
    uint32_t s0 = c->summFreq - c->numStats - cf;
    // With cf = 4 and s0 = 13, 8 <= 13 and 20 > 13 give frequency 2; with cf = 10 and s0 = 4, 31 /
    // 8 = 3 gives 4.
    up.freq = uint8_t(1 + (2 * cf <= s0 ? (5 * cf > s0) : (2 * cf + 3 * s0 - 1) / (2 * s0)));
  } else {
    up.freq = c->OneState()->freq;
  }
  // Builds from the shortest context to the longest, so each suffix exists before it is referred
  // to.
  do {
    uint32_t child = memory_.AllocContext();
    if (child == 0) return nullptr;
    Context* made = ContextAt(child);
    made->numStats = 1;
    *made->OneState() = up;
    made->SetSuffix(OffsetOf(c));
    chain[--depth]->SetSuccessor(child);
    c = made;
  } while (depth != 0);
  return c;
}

void PpmContextModel::UpdateModel() {
  State fs = *foundState_;
  State* p = nullptr;
  uint32_t successor;
  if (fs.freq < kMaxFreq / 4 && minContext_->Suffix() != 0) {
    Context* c = ContextAt(minContext_->Suffix());
    if (c->numStats != 1) {
      p = StatsOf(c);
      if (p->symbol != fs.symbol) {
        do {
          p++;
        } while (p->symbol != fs.symbol);
        // Moving up one place is enough to keep the order, since the frequency rises by only 2 at
        // a time.
        if (p[0].freq >= p[-1].freq) {
          std::swap(p[0], p[-1]);
          p--;
        }
      }
      if (p->freq < kMaxFreq - 9) {
        p->freq = uint8_t(p->freq + 2);
        c->summFreq = uint16_t(c->summFreq + 2);
      }
    } else {
      p = c->OneState();
      p->freq = uint8_t(p->freq + (p->freq < 32));
    }
  }
  if (orderFall_ == 0) {
    Context* next = CreateSuccessors(true, p);
    foundState_->SetSuccessor(next != nullptr ? OffsetOf(next) : 0);
    minContext_ = maxContext_ = next;
    if (next == nullptr) goto restart;
    return;
  }
  base_[memory_.text++] = fs.symbol;
  successor = memory_.text;
  if (memory_.text >= memory_.unitsStart) goto restart;
  if (fs.Successor() != 0) {
    // A successor at or below the text mark is a text position, so real contexts must be created
    // first.
    if (fs.Successor() <= memory_.text) {
      Context* made = CreateSuccessors(false, p);
      if (made == nullptr) goto restart;
      fs.SetSuccessor(OffsetOf(made));
    }
    // Back at full order, new states point straight at the context, so the text byte just written
    // can be taken back.
    if (--orderFall_ == 0) {
      successor = fs.Successor();
      memory_.text -= (maxContext_ != minContext_);
    }
  } else {
    foundState_->SetSuccessor(successor);
    // Only the local copy changes: it names the context to move to, while the stored state keeps
    // the text position.
    fs.SetSuccessor(OffsetOf(minContext_));
  }
  {
    uint32_t ns = minContext_->numStats;
    // With one symbol this reads the state's symbol and frequency as one number, as the model
    // always has; the encoder does the same, so the estimate below stays in step.
    uint32_t s0 = minContext_->summFreq - ns - (fs.freq - 1u);
    for (Context* c = maxContext_; c != minContext_; c = ContextAt(c->Suffix())) {
      uint32_t ns1 = c->numStats;
      if (ns1 != 1) {
        // Two states fill a unit, so an even count means the array has no spare slot.
        if ((ns1 & 1) == 0) {
          uint32_t grown = memory_.ExpandUnits(c->Stats(), int(ns1 >> 1));
          if (grown == 0) goto restart;
          c->SetStats(grown);
        }
        c->summFreq = uint16_t(c->summFreq + (2 * ns1 < ns) +
                               2 * ((4 * ns1 <= ns) & (c->summFreq <= 8 * ns1)));
      } else {
        // The inline state is copied out before SetStats, which overwrites part of it.
        uint32_t stats = memory_.AllocUnits(1);
        if (stats == 0) goto restart;
        State* s = reinterpret_cast<State*>(base_ + stats);
        *s = *c->OneState();
        c->SetStats(stats);
        if (s->freq < kMaxFreq / 4 - 1) {
          s->freq = uint8_t(s->freq * 2);
        } else {
          s->freq = kMaxFreq - 4;
        }
        c->summFreq = uint16_t(s->freq + initEsc_ + (ns > 3));
      }
      uint32_t cf = 2 * fs.freq * (c->summFreq + 6u);
      uint32_t sf = s0 + c->summFreq;
      // With fs.freq = 2, summFreq = 10 and s0 = 20, cf is 64 and sf is 30, so the symbol enters
      // with frequency 2 and summFreq becomes 13.
      if (cf < 6 * sf) {
        cf = 1 + (cf > sf) + (cf >= 4 * sf);
        c->summFreq = uint16_t(c->summFreq + 3);
      } else {
        cf = 4 + (cf >= 9 * sf) + (cf >= 12 * sf) + (cf >= 15 * sf);
        c->summFreq = uint16_t(c->summFreq + cf);
      }
      State* added = StatsOf(c) + ns1;
      added->SetSuccessor(successor);
      added->symbol = fs.symbol;
      added->freq = uint8_t(cf);
      c->numStats = uint16_t(ns1 + 1);
    }
    maxContext_ = minContext_ = ContextAt(fs.Successor());
    return;
  }
restart:
  Restart();
  // Zero tells FinishSymbol to clear the mask, which also sets the count back to 1.
  escCount_ = 0;
}
