// This decoder reads LZ blocks only. A context-model block ends the entry
// the way a corrupt one would: decoding stops, what was produced is flushed, and the caller's
// size and CRC checks report the entry as damaged.
#include "unpack/UnpackEngineState.h"

bool UnpackEngineState::StartPpmBlock() { return false; }

bool UnpackEngineState::DecodePpmStep() { return false; }
