// The context model shared by the PPM decoder and the maker's encoder: statistics of the symbols
// seen after each context up to the chosen order, escapes to shorter contexts, secondary escape
// estimation, and the updates after every symbol. Decoder and encoder differ only in how they
// turn a symbol into a sub-range of the coder and back; both call the same steps below in the
// same order, so both sides keep identical statistics.
//
// Everything the model stores lives in the SubAllocator's arena and refers to other parts by
// 32-bit offsets. Contexts and state arrays sit at even offsets, so they hold no field that
// needs more than 2-byte alignment.
#pragma once

#include <cstring>
#include <utility>

#include "codec/PpmSubAllocator.h"
#include "platform/Types.h"

namespace ppm {

constexpr int kMaxOrder = 64;
constexpr int kMaxFreq = 124;
constexpr int kBinScaleBits = 14;
constexpr uint32_t kBinScale = 1u << kBinScaleBits;
constexpr int kPeriodBits = 7;
constexpr uint32_t kInterval = 1u << kPeriodBits;

// A symbol of a context with its frequency and the context that follows it (or, before that
// context exists, the text position after the symbol's first occurrence).
struct State {
  uint8_t symbol;
  uint8_t freq;
  uint8_t successor[4];
  uint32_t Successor() const {
    uint32_t v;
    std::memcpy(&v, successor, 4);
    return v;
  }
  void SetSuccessor(uint32_t v) { std::memcpy(successor, &v, 4); }
};
static_assert(sizeof(State) == 6, "two states per unit");

// A context. With one symbol the state itself sits in place of summFreq and stats.
struct Context {
  uint16_t numStats;
  uint16_t summFreq;
  uint8_t stats[4];
  uint8_t suffix[4];
  uint32_t Stats() const {
    uint32_t v;
    std::memcpy(&v, stats, 4);
    return v;
  }
  void SetStats(uint32_t v) { std::memcpy(stats, &v, 4); }
  uint32_t Suffix() const {
    uint32_t v;
    std::memcpy(&v, suffix, 4);
    return v;
  }
  void SetSuffix(uint32_t v) { std::memcpy(suffix, &v, 4); }
  State* OneState() { return reinterpret_cast<State*>(&summFreq); }
};
static_assert(sizeof(Context) == kUnitSize, "a context is one unit");

// Secondary escape estimation: an adaptive escape frequency per class of masked context.
struct See {
  uint16_t summ;
  uint8_t shift;
  uint8_t count;
  uint32_t Mean() {
    uint32_t mean = uint32_t(summ) >> shift;
    summ = uint16_t(summ - mean);
    return mean + (mean == 0);
  }
  void Update() {
    if (shift < kPeriodBits && --count == 0) {
      summ = uint16_t(summ * 2);
      count = uint8_t(3 << shift++);
    }
  }
};

}  // namespace ppm

class PpmContextModel {
 public:
  PpmContextModel();

  SubAllocator& Memory() { return memory_; }
  // Builds the model anew for `order` (2..64) in the arena, which must be started.
  void Start(int order);
  bool HasContext() const { return minContext_ != nullptr; }
  int Order() const { return maxOrder_; }

  // ---- Steps of coding one symbol, in the order decoder and encoder take them. ----

  // The current context, and the arena behind the offsets that contexts and states hold.
  ppm::Context* MinContext() const { return minContext_; }
  ppm::State* StatsOf(ppm::Context* c) const {
    return reinterpret_cast<ppm::State*>(base_ + c->Stats());
  }
  ppm::Context* ContextAt(uint32_t offset) const {
    return reinterpret_cast<ppm::Context*>(base_ + offset);
  }
  uint32_t OffsetOf(const void* p) const {
    return uint32_t(static_cast<const uint8_t*>(p) - base_);
  }
  // Whether a context (or a state array) at this offset lies in the units part of the arena.
  bool InArena(uint32_t offset) const {
    return offset > memory_.text && offset <= memory_.heapEnd;
  }
  ppm::State* FoundState() const { return foundState_; }
  // The most probable symbol usually comes next, and the context after it is the next one to
  // be read: fetching it while the coder divides hides most of a cache miss per symbol. The
  // offset may point at text or be stale; a prefetch never faults and changes nothing.
  void PrefetchSuccessor(const ppm::State* likely) const { Prefetch(base_ + likely->Successor()); }

  // A context with one symbol: the probability (scaled to 2^14) that it is that symbol.
  uint16_t& BinaryProbability() {
    ppm::State* s = minContext_->OneState();
    hiBitsFlag_ = hb2Flag_[foundState_->symbol];
    ppm::Context* suffix = ContextAt(minContext_->Suffix());
    return binSumm_[s->freq - 1][prevSuccess_ + ns2BSIndx_[suffix->numStats - 1] + hiBitsFlag_ +
                                 2 * hb2Flag_[s->symbol] + ((runLength_ >> 26) & 0x20)];
  }
  void BinaryHit(uint16_t& probability) {
    ppm::State* s = minContext_->OneState();
    foundState_ = s;
    s->freq = uint8_t(s->freq + (s->freq < 128));
    probability = uint16_t(probability + ppm::kInterval - BinaryMean(probability));
    prevSuccess_ = 1;
    runLength_++;
  }
  void BinaryEscape(uint16_t& probability) {
    probability = uint16_t(probability - BinaryMean(probability));
    initEsc_ = kExpEscape[probability >> 10];
    numMasked_ = 1;
    charMask_[minContext_->OneState()->symbol] = escCount_;
    prevSuccess_ = 0;
    foundState_ = nullptr;
  }

  // A context with several symbols, all unmasked: the first (most probable) symbol was coded.
  void FirstSymbolHit(ppm::State* s, uint32_t freq, uint32_t scale) {
    prevSuccess_ = 2 * freq > scale;
    runLength_ += prevSuccess_;
    foundState_ = s;
    s->freq = uint8_t(freq + 4);
    minContext_->summFreq = uint16_t(minContext_->summFreq + 4);
    if (freq + 4 > ppm::kMaxFreq) Rescale();
  }
  // Another symbol of that context was coded (prevSuccess_ cleared by the caller's search).
  void LaterSymbolHit(ppm::State* s) {
    prevSuccess_ = 0;
    foundState_ = s;
    s->freq = uint8_t(s->freq + 4);
    minContext_->summFreq = uint16_t(minContext_->summFreq + 4);
    if (s[0].freq > s[-1].freq) {
      std::swap(s[0], s[-1]);
      foundState_ = --s;
      if (s->freq > ppm::kMaxFreq) Rescale();
    }
  }
  // Escape from a context with several symbols: all of them become masked.
  void EscapeFromAll() {
    prevSuccess_ = 0;
    hiBitsFlag_ = hb2Flag_[foundState_->symbol];
    ppm::State* s = StatsOf(minContext_);
    for (int i = 0; i < minContext_->numStats; i++) charMask_[s[i].symbol] = escCount_;
    numMasked_ = minContext_->numStats;
    foundState_ = nullptr;
  }

  // Moves to the next shorter context that has unmasked symbols. False when the chain ends or
  // leaves the arena (corrupt data on the decoder's side).
  bool EscapeToSuffix() {
    ppm::Context* c = minContext_;
    do {
      orderFall_++;
      uint32_t suffix = c->Suffix();
      if (!InArena(suffix)) return false;
      c = ContextAt(suffix);
    } while (c->numStats == numMasked_);
    minContext_ = c;
    return true;
  }
  bool IsMasked(uint8_t symbol) const { return charMask_[symbol] == escCount_; }
  int UnmaskedCount() const { return minContext_->numStats - numMasked_; }
  // The escape estimate of the current (masked) context; returns its SEE cell.
  ppm::See* EscapeEstimate(int unmasked, uint32_t* escapeFreq) {
    ppm::Context* c = minContext_;
    if (c->numStats != 256) {
      ppm::Context* suffix = ContextAt(c->Suffix());
      ppm::See* see = &see_[ns2Indx_[unmasked - 1]][(unmasked < suffix->numStats - c->numStats) +
                                                     2 * (c->summFreq < 11 * c->numStats) +
                                                     4 * (numMasked_ > unmasked) + hiBitsFlag_];
      *escapeFreq = see->Mean();
      return see;
    }
    *escapeFreq = 1;
    return &dummySee_;
  }
  void MaskedHit(ppm::See* see, ppm::State* s) {
    see->Update();
    foundState_ = s;
    s->freq = uint8_t(s->freq + 4);
    minContext_->summFreq = uint16_t(minContext_->summFreq + 4);
    if (s->freq > ppm::kMaxFreq) Rescale();
    escCount_++;
    runLength_ = initRL_;
  }
  // Escape from a masked context: its remaining symbols become masked as well.
  void MaskedEscape(ppm::See* see, uint32_t scale) {
    ppm::State* s = StatsOf(minContext_);
    for (int i = 0; i < minContext_->numStats; i++) charMask_[s[i].symbol] = escCount_;
    see->summ = uint16_t(see->summ + scale);
    numMasked_ = minContext_->numStats;
  }

  // After the symbol was found: move to its successor, creating contexts as needed.
  void FinishSymbol() {
    uint32_t successor = foundState_->Successor();
    if (orderFall_ == 0 && successor > memory_.text) {
      minContext_ = maxContext_ = ContextAt(successor);
      // Its states are read first thing for the next symbol; fetch them while the coder
      // normalises and the byte goes out.
      if (minContext_->numStats != 1) Prefetch(base_ + minContext_->Stats());
    } else {
      UpdateModel();
      if (escCount_ == 0) ClearMask();
    }
  }

  // Restarts since the last Start (the arena ran full); tests watch it.
  uint32_t Restarts() const { return restarts_; }

 private:
  static constexpr uint8_t kExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};
  static uint32_t BinaryMean(uint32_t p) { return (p + (1u << (ppm::kPeriodBits - 2))) >> ppm::kPeriodBits; }

  static void Prefetch(const uint8_t* p) {
#if defined(__GNUC__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
  }
  void Restart();
  void ClearMask() {
    escCount_ = 1;
    std::memset(charMask_, 0, sizeof(charMask_));
  }
  void Rescale();
  ppm::Context* CreateSuccessors(bool skip, ppm::State* p1);
  void UpdateModel();

  SubAllocator memory_;
  uint8_t* base_ = nullptr;
  ppm::Context* minContext_ = nullptr;
  ppm::Context* maxContext_ = nullptr;
  ppm::State* foundState_ = nullptr;
  int numMasked_ = 0;
  int initEsc_ = 0;
  int orderFall_ = 0;
  int maxOrder_ = 0;
  int runLength_ = 0;
  int initRL_ = 0;
  uint8_t escCount_ = 0;
  uint8_t prevSuccess_ = 0;
  uint8_t hiBitsFlag_ = 0;
  uint32_t restarts_ = 0;
  uint8_t charMask_[256];
  uint8_t ns2Indx_[256];
  uint8_t ns2BSIndx_[256];
  uint8_t hb2Flag_[256];
  uint16_t binSumm_[128][64];
  ppm::See see_[25][16];
  ppm::See dummySee_;
};
