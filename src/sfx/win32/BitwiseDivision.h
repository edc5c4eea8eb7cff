#pragma once
// Unsigned 64-bit division one bit at a time: a few dozen bytes of code where a 32-bit build
// would otherwise link the library's 750-byte routines (ModuleRuntime.cpp). Slow, so only for
// rare divisions. The divisor must not be zero.
#include <cstdint>

inline uint64_t DivideBitwise(uint64_t dividend, uint64_t divisor, uint64_t* remainder) {
  uint64_t quotient = 0;
  uint64_t rest = 0;
  for (int bit = 63; bit >= 0; --bit) {
    // With a divisor above 2^63 the shifted rest can need a 65th bit.
    const bool overflow = (rest >> 63) != 0;
    rest = rest << 1 | (dividend >> bit & 1);
    if (overflow || rest >= divisor) {
      rest -= divisor;
      quotient |= uint64_t(1) << bit;
    }
  }
  if (remainder != nullptr) *remainder = rest;
  return quotient;
}
