// The match copy of the decoding loop: `length` bytes from `distance` back, modulo the window, with
// the result a byte-at-a-time copy would give (a distance shorter than the length repeats the
// last `distance` bytes). Wide loads and stores do the work, and no store ever lands outside the
// match's own positions: the window's other bytes are history that later matches may still read,
// or output not yet handed out.
#pragma once

#include <cstring>

#include "unpack/UnpackEngineState.h"

namespace window_copy {

// Loads the whole chunk before storing any of it, so overlapping ranges are fine.
template <size_t N>
inline void Chunk(uint8_t* to, const uint8_t* from) {
  uint8_t chunk[N];
  std::memcpy(chunk, from, N);
  std::memcpy(to, chunk, N);
}

// Chunks of N where the source lies at least N bytes behind the destination, so every chunk reads
// only bytes already final. The last chunk is placed to end exactly at the end; the bytes it
// writes twice receive the values they already hold.
template <size_t N>
inline void Chunks(uint8_t* to, const uint8_t* from, uint32_t length) {
  if (length < N) {
    for (uint32_t i = 0; i < length; i++) to[i] = from[i];
    return;
  }
  uint8_t* const last = to + length - N;
  const uint8_t* const lastFrom = from + length - N;
  for (; to < last; to += N, from += N) Chunk<N>(to, from);
  Chunk<N>(last, lastFrom);
}

// Source and destination ranges that do not meet: two overlapping chunks cover short lengths.
inline void Disjoint(uint8_t* to, const uint8_t* from, uint32_t length) {
  if (length >= 16) {
    Chunks<16>(to, from, length);
  } else if (length >= 8) {
    Chunk<8>(to, from);
    Chunk<8>(to + length - 8, from + length - 8);
  } else if (length >= 4) {
    Chunk<4>(to, from);
    Chunk<4>(to + length - 4, from + length - 4);
  } else {
    for (uint32_t i = 0; i < length; i++) to[i] = from[i];
  }
}

// One stretch in which neither range crosses the window's end.
inline void Forward(uint8_t* to, const uint8_t* from, uint32_t length) {
  if (from >= to) {
    // The source lies ahead (a distance of nearly the whole window): no read meets a byte this
    // copy writes, which is what memmove does.
    if (from != to) std::memmove(to, from, length);
    return;
  }
  uint32_t gap = static_cast<uint32_t>(to - from);
  if (gap >= length) {
    Disjoint(to, from, length);
    return;
  }
  // The output repeats with period `gap`.
  if (gap == 1) {
    std::memset(to, *from, length);
    return;
  }
  if (gap < 8) {
    // Write the first `step` bytes one by one, `step` being the first multiple of the period of
    // at least 8; from there on each byte equals the one `step` back, and 8-byte chunks apply.
    uint32_t step = gap;
    while (step < 8) step += gap;
    uint32_t head = step < length ? step : length;
    for (uint32_t i = 0; i < head; i++) to[i] = from[i];
    to += head;
    length -= head;
    from = to - step;
    gap = step;
  }
  if (gap >= 16) {
    Chunks<16>(to, from, length);
  } else {
    Chunks<8>(to, from, length);
  }
}

}  // namespace window_copy

// Returns the position after the copy.
inline uint32_t CopyInWindow(uint8_t* window, uint32_t pos, uint32_t length, uint32_t distance) {
  uint32_t source = (pos - distance) & kWindowMask;
  if (source + length <= kWindowSize && pos + length <= kWindowSize) {
    window_copy::Forward(window + pos, window + source, length);
    return (pos + length) & kWindowMask;
  }
  // A range crosses the window's end: copy up to the first end met, then on from the start.
  // At most three unwrapped pieces.
  while (length > 0) {
    uint32_t piece = length;
    if (kWindowSize - source < piece) piece = kWindowSize - source;
    if (kWindowSize - pos < piece) piece = kWindowSize - pos;
    window_copy::Forward(window + pos, window + source, piece);
    pos = (pos + piece) & kWindowMask;
    source = (source + piece) & kWindowMask;
    length -= piece;
  }
  return pos;
}
