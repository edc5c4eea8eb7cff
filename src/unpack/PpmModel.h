// The decoder of context-model blocks: starts a block from its header bytes and hands the
// unpacker one byte at a time. The model itself is PpmContextModel, shared with the encoder.
#pragma once

#include "platform/Types.h"
#include "unpack/PpmContextModel.h"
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

 private:
  int Corrupt() {
    damaged_ = true;
    return -1;
  }
  int DecodeMasked();

  PpmByteSource source_;
  UnpackEngineState& engine_;
  PpmRangeDecoder<PpmByteSource> coder_;
  PpmContextModel model_;
  // Set when a symbol failed halfway: the statistics are then mid-update, and continuing them
  // in a later solid entry could follow a state that no longer exists.
  bool damaged_ = false;
};
