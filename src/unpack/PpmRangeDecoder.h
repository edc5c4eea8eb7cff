// The arithmetic decoder of context-model blocks: a carry-less range coder that keeps `low`,
// `code` and `range` in 32 bits and reads whole bytes. `Source` supplies them through Next().
#pragma once

#include "platform/Types.h"

template <typename Source>
class PpmRangeDecoder {
 public:
  static constexpr uint32_t kTop = 1u << 24;
  static constexpr uint32_t kBottom = 1u << 15;

  void Init(Source& source) {
    source_ = &source;
    low_ = code_ = 0;
    range_ = 0xFFFFFFFFu;
    for (int i = 0; i < 4; i++) code_ = (code_ << 8) | source_->Next();
  }
  // The count in 0..scale-1 that the next symbol's sub-range must contain. A range smaller than
  // the scale (possible only in a damaged stream) yields a count no sub-range can contain.
  uint32_t CurrentCount(uint32_t scale) {
    range_ /= scale;
    if (range_ == 0) return 0xFFFFFFFFu;
    return (code_ - low_) / range_;
  }
  uint32_t CurrentShiftCount(int shift) {
    range_ >>= shift;
    return (code_ - low_) / range_;
  }
  void Decode(uint32_t lowCount, uint32_t highCount) {
    low_ += range_ * lowCount;
    range_ *= highCount - lowCount;
  }
  void Normalize() {
    for (;;) {
      if ((low_ ^ (low_ + range_)) >= kTop) {
        if (range_ >= kBottom) break;
        range_ = (0u - low_) & (kBottom - 1);
      }
      code_ = (code_ << 8) | source_->Next();
      range_ <<= 8;
      low_ <<= 8;
    }
  }

 private:
  Source* source_ = nullptr;
  uint32_t low_ = 0;
  uint32_t code_ = 0;
  uint32_t range_ = 0;
};
