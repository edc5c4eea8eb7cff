// Internal to SHA-1: the choice between the portable compression function and the one built on
// the processor's SHA extensions.
#pragma once

#include "platform/Types.h"

// Tests and the benchmark use this to run each path on purpose. Asking for the hardware path
// returns false (and changes nothing) when the processor lacks the SHA extensions; otherwise the
// hardware path is used whenever it is available.
bool ForceSha1Hardware(bool useHardware);
// True when the processor has the SHA extensions with SSSE3 and SSE4.1 (checked with cpuid, once).
bool Sha1HardwareAvailable();
bool Sha1HardwareSelected();

// The compression function with the SHA extensions; same contract as Sha1::CompressBlock,
// including the W[64..79] rewrite when `preserveInput` is false. Only to be called when
// Sha1HardwareAvailable().
void CompressBlockHardware(uint32_t state[5], uint8_t* bytes, bool preserveInput);
