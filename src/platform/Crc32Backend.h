// Internal to the CRC-32 code: the choice between the portable table path and carry-less
// multiplication folding.
#pragma once

#include "platform/Types.h"

enum class Crc32Path {
  kAuto,         // the widest folding the processor can, else the tables
  kPortable,     // always the tables
  kFolding,      // always 128-bit folding (only honoured when the processor can)
  kWideFolding,  // 512-bit folding for long inputs, else as kFolding (only when the processor can)
};

// Chooses the path for every later Crc32 call. Tests and benchmarks use it to run each path on
// purpose; returns false (and changes nothing) when kFolding is asked for and the processor
// lacks PCLMULQDQ (kWideFolding: VPCLMULQDQ with AVX-512, or a build for size).
bool ForceCrc32Path(Crc32Path path);
// True when the processor has PCLMULQDQ and SSE2 (checked with cpuid, once).
bool Crc32FoldingAvailable();

// The CRC update of `size` bytes by folding; `size` is at least 64 and a multiple of 16. Only to
// be called when Crc32FoldingAvailable().
uint32_t Crc32Folding(uint32_t crc, const uint8_t* data, size_t size);

// True when the processor has VPCLMULQDQ and AVX-512 and the system saves their registers;
// always false in a build for size, which leaves the wide path out.
bool Crc32WideFoldingAvailable();
// The CRC update of `size` bytes by 512-bit folding; `size` is at least 256 and a multiple of
// 256. Only to be called when Crc32WideFoldingAvailable().
uint32_t Crc32WideFolding(uint32_t crc, const uint8_t* data, size_t size);
