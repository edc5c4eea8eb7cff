// The unpacker of unpack versions 29 and 36: a 4 MiB sliding window fed by LZ and PPM blocks,
// with filters applied on the way out. One engine lives for a whole extraction run so that solid
// entries continue its state.
#pragma once

#include "platform/Types.h"
#include "unpack/PackedIo.h"

class UnpackEngineState;

class UnpackEngine {
 public:
  // Allocates the window and the input buffer; running out of memory is fatal.
  explicit UnpackEngine(PackedIo& io);
  ~UnpackEngine();
  UnpackEngine(const UnpackEngine&) = delete;
  UnpackEngine& operator=(const UnpackEngine&) = delete;

  // Whether the engine decodes data packed for `version`; it produces nothing for others.
  static bool Supports(int version) { return version == 29 || version == 36; }

  // The unpacked size of the next entry; output beyond it is clipped.
  void SetExpectedSize(uint64_t size);
  // Decodes one entry. `solid` continues the previous entry's stream.
  void Unpack(int version, bool solid);

 private:
  UnpackEngineState* state_;
};
