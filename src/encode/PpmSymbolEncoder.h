// Codes one symbol through the shared context model: the encoder's half of the model's steps,
// taken in the decoder's order. `Coder` supplies Encode(low, high, scale) for frequency ranges,
// EncodeShift(low, high, 14) for the binary contexts' probabilities and Normalize(); the maker
// uses the carry-less coder of the packed format, tests plug in other coders.
#pragma once

#include "codec/PpmContextModel.h"

// False only when `symbol` is outside 0..255: it then escapes down to the order-0 context and
// past it (a marker some formats use for their end), which leaves the model unusable.
template <typename Coder>
bool EncodePpmSymbol(PpmContextModel& m, Coder& coder, int symbol) {
  ppm::Context* c = m.MinContext();
  if (c->numStats != 1) {
    ppm::State* s = m.StatsOf(c);
    uint32_t scale = c->summFreq;
    if (s->symbol == symbol) {
      uint32_t freq = s->freq;
      coder.Encode(0, freq, scale);
      m.FirstSymbolHit(s, freq, scale);
    } else {
      uint32_t low = s->freq;
      for (int left = c->numStats - 1;;) {
        ++s;
        if (s->symbol == symbol) {
          coder.Encode(low, low + s->freq, scale);
          m.LaterSymbolHit(s);
          break;
        }
        low += s->freq;
        if (--left == 0) {
          coder.Encode(low, scale, scale);
          m.EscapeFromAll();
          break;
        }
      }
    }
  } else {
    uint16_t& probability = m.BinaryProbability();
    if (c->OneState()->symbol == symbol) {
      coder.EncodeShift(0, probability, ppm::kBinScaleBits);
      m.BinaryHit(probability);
    } else {
      coder.EncodeShift(probability, ppm::kBinScale, ppm::kBinScaleBits);
      m.BinaryEscape(probability);
    }
  }
  while (m.FoundState() == nullptr) {
    coder.Normalize();
    if (!m.EscapeToSuffix()) return false;
    uint32_t escapeFreq;
    ppm::See* see = m.EscapeEstimate(m.UnmaskedCount(), &escapeFreq);
    ppm::Context* masked = m.MinContext();
    ppm::State* s = m.StatsOf(masked);
    ppm::State* found = nullptr;
    uint32_t low = 0, total = 0;
    for (int i = 0; i < masked->numStats; i++, s++) {
      if (m.IsMasked(s->symbol)) continue;
      if (s->symbol == symbol) {
        found = s;
        low = total;
      }
      total += s->freq;
    }
    uint32_t scale = escapeFreq + total;
    if (found != nullptr) {
      coder.Encode(low, low + found->freq, scale);
      m.MaskedHit(see, found);
    } else {
      coder.Encode(total, scale, scale);
      m.MaskedEscape(see, scale);
    }
  }
  m.FinishSymbol();
  coder.Normalize();
  return true;
}
