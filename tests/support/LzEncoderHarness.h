// Round trips for the LZ encoder: packs files with the maker's encoder and unpacks them with the
// real UnpackEngine, plus generators for data with known structure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "encode/LzEncoder.h"
#include "encode/LzEncoderCore.h"

using Bytes = std::vector<uint8_t>;

// Unpacks a sequence of packed files through one engine, the way an extraction run does:
// file i is solid when solid[i] is set. Returns the bytes each file produced.
std::vector<Bytes> UnpackSequence(const std::vector<Bytes>& packed, const std::vector<size_t>& sizes,
                                  const std::vector<bool>& solid);
Bytes UnpackOne(const Bytes& packed, size_t size);

// Packs files one after the other with `core` (whole writes unless `piece` is non-zero).
std::vector<Bytes> PackSequence(LzEncoderCore& core, const std::vector<Bytes>& files,
                                const std::vector<bool>& solid, size_t piece = 0);

// Deterministic generators.
Bytes RandomBytes(size_t size, uint32_t seed);
// Words from a small vocabulary in sentences: compresses like prose.
Bytes EnglishLikeText(size_t size, uint32_t seed);

// An LzOutput that refuses after `acceptCount` calls.
class FailingOutput : public LzOutput {
 public:
  explicit FailingOutput(int acceptCount) : left_(acceptCount) {}
  bool WritePacked(const uint8_t* data, size_t size) override {
    if (left_ == 0) return false;
    --left_;
    bytes.insert(bytes.end(), data, data + size);
    return true;
  }
  Bytes bytes;

 private:
  int left_;
};
