// This decoder does not run filters yet. A filter definition ends the entry the way a corrupt
// one would: decoding stops, what was produced is flushed, and the caller's size and CRC checks
// report the entry as damaged.
#include "unpack/UnpackEngineState.h"

bool UnpackEngineState::ReadLzFilterDefinition() { return false; }

bool UnpackEngineState::DefineFilter(uint8_t, const uint8_t*, uint32_t) { return false; }
