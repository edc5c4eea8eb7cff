// SHA-1 for the password-to-key derivation.
//
// Results are standard SHA-1, with one deliberate exception that stored archives depend on: with
// `preserveInput` false, every whole 64-byte block that Update takes straight from the caller's
// buffer is left holding that block's expanded message schedule W[64..79] (word k stored little-endian
// at bytes 4k..4k+3). Bytes that pass through the context's own block buffer are never changed.
#pragma once

#include "platform/Types.h"

class Sha1 {
 public:
  static constexpr size_t kBlockSize = 64;

  // A context is used once: Init, any number of Updates, one Final. Copy it to read an
  // intermediate digest.
  void Init();
  // `data` is writable on purpose: with `preserveInput` false, blocks taken from it in place are
  // overwritten (see above).
  void Update(uint8_t* data, size_t length, bool preserveInput);
  // Pads, hands out the five state words and wipes the context.
  void Final(uint32_t digest[5], bool preserveInput);

  // The compression function on one 64-byte block. With `preserveInput` false the block receives
  // W[64..79]; otherwise it is left untouched.
  static void CompressBlock(uint32_t state[5], uint8_t* bytes, bool preserveInput);

 private:
  uint32_t state_[5];
  uint32_t bitCountLow_;
  uint32_t bitCountHigh_;
  uint8_t block_[kBlockSize];
};
