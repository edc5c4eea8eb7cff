// The decoder of context-model blocks: starts a block from its header bytes and hands the
// unpacker one byte at a time. The model itself is PpmContextModel, shared with the encoder.
#pragma once

#include "codec/PpmContextModel.h"
#include "platform/Types.h"
#include "unpack/PpmRangeDecoder.h"

class UnpackEngineState;

// Whole bytes from the engine's bit input, refilled the way the range decoder needs.
class PpmByteSource {
 public:
  explicit PpmByteSource(UnpackEngineState& engine) : engine_(engine) {}
  uint8_t Next();

 private:
  UnpackEngineState& engine_;
};

// Why DecodeSymbol gave up, for tests and diagnostics.
enum class PpmFailure : uint8_t {
  kNone,
  kNoModel,             // no block started a model
  kContextOutside,      // the current context lies outside the units part of the arena
  kStatsOutside,        // its states do
  kCountOutside,        // the coder's count lies past the context's total
  kNoPreviousSymbol,    // no found state to estimate an escape from
  kSuffixOutside,       // an escape left the context chain (past the order-0 context)
  kMaskedStatsMissing,  // a masked context has fewer unmasked states than it counts
  kMaskedCountOutside,  // the count lies past the masked context's total
};

class PpmModel {
 public:
  explicit PpmModel(UnpackEngineState& engine) : source_(engine), engine_(engine) {}

  // Reads the block start (flags, memory size, escape byte, coder start). False when the block
  // cannot start: no model to continue, order code 0, or a model left unusable by damage.
  // Running out of memory for the arena is fatal.
  bool StartBlock();
  // The next byte, or -1 when the data are corrupt.
  int DecodeSymbol();
  // Frees the arena.
  void Release();

  const PpmContextModel& Model() const { return model_; }
  PpmFailure LastFailure() const { return failure_; }

 private:
  int Corrupt(PpmFailure why) {
    if (!damaged_) failure_ = why;
    damaged_ = true;
    return -1;
  }
  // One masked context: a found state, an escape, or the failure.
  PpmFailure DecodeMasked();

  PpmByteSource source_;
  UnpackEngineState& engine_;
  PpmRangeDecoder<PpmByteSource> coder_;
  PpmContextModel model_;
  // Set when a symbol failed halfway: the statistics are then mid-update, and continuing them
  // in a later solid entry could follow a state that no longer exists.
  bool damaged_ = false;
  PpmFailure failure_ = PpmFailure::kNone;
};
