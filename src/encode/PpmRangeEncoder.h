// The arithmetic coder of context-model blocks, the mirror of PpmRangeDecoder: carry-less, so a
// byte once written never changes, and normalised at the same points as the decoder.
#pragma once

#include <cstdint>
#include <vector>

class PpmRangeEncoder {
 public:
  static constexpr uint32_t kTop = 1u << 24;
  static constexpr uint32_t kBottom = 1u << 15;

  explicit PpmRangeEncoder(std::vector<uint8_t>& out) : out_(out) {}

  void Start() {
    low_ = 0;
    range_ = 0xFFFFFFFFu;
  }
  void Encode(uint32_t lowCount, uint32_t highCount, uint32_t scale) {
    range_ /= scale;
    low_ += lowCount * range_;
    range_ *= highCount - lowCount;
  }
  // The same with a scale of 2^shift, the way the decoder's shift count reads it.
  void EncodeShift(uint32_t lowCount, uint32_t highCount, int shift) {
    range_ >>= shift;
    low_ += lowCount * range_;
    range_ *= highCount - lowCount;
  }
  void Normalize() {
    for (;;) {
      if ((low_ ^ (low_ + range_)) >= kTop) {
        if (range_ >= kBottom) break;
        range_ = (0u - low_) & (kBottom - 1);
      }
      out_.push_back(uint8_t(low_ >> 24));
      range_ <<= 8;
      low_ <<= 8;
    }
  }
  // The four bytes of `low` that let the decoder finish; the decoder has then read exactly as
  // many bytes as were written.
  void Flush() {
    for (int i = 0; i < 4; i++) {
      out_.push_back(uint8_t(low_ >> 24));
      low_ <<= 8;
    }
  }

 private:
  std::vector<uint8_t>& out_;
  uint32_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFFu;
};
