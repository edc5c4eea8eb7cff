// The maker's bytecode for the standard filters it applies. Each program computes the same
// transform as the unpacker's native one for the registers that FilterRegisters gives, and is
// fitted to the length and CRC-32 under which unpackers recognise that filter, so that it runs
// natively where it is recognised and gives the same bytes where it is interpreted.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/FilterKinds.h"

// Kinds with maker bytecode: all seven.
bool HasFilterBytecode(StandardFilterKind kind);
// The fitted bytecode; empty for a kind without it.
const std::vector<uint8_t>& FilterBytecode(StandardFilterKind kind);
// The same program before fitting, for tests that look at its size.
std::vector<uint8_t> UnfittedFilterBytecode(StandardFilterKind kind);

// Initial registers R0..R6 that a definition sends for one block (R4, the block length, and R6,
// the file position, are set by the unpacker and never sent).
struct FilterRegisters {
  uint32_t mask = 0;  // bit k: Rk is sent
  uint32_t values[7] = {};
};
// The E8 kinds need blocks of 5 .. 0x3BFFF bytes, Itanium 22 .. 0x3BFFF, Delta, RGB, Audio and
// CaseEscape 1 .. 0x1DFFF; Delta at least one channel. `channels` is the channel count of Delta
// and Audio and the row width in bytes of RGB, whose red position (0 .. 2) comes apart.
FilterRegisters FilterRegistersFor(StandardFilterKind kind, uint32_t blockLength,
                                   uint32_t channels = 0, uint32_t redPosition = 0);
