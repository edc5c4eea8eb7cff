// Most-significant-bit-first bit output, the order in which the unpacker's bit input reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class BitWriter {
 public:
  // Appends the low `count` bits of `value` (0..25), highest first.
  void Put(uint32_t value, int count) {
    pending_ = (pending_ << count) | (value & ((1u << count) - 1));
    pendingBits_ += count;
    while (pendingBits_ >= 8) {
      pendingBits_ -= 8;
      bytes_.push_back(static_cast<uint8_t>(pending_ >> pendingBits_));
    }
  }
  // Pads with zero bits up to the next byte boundary.
  void AlignToByte() {
    if (pendingBits_ > 0) Put(0, 8 - pendingBits_);
  }
  bool Aligned() const { return pendingBits_ == 0; }
  // Bits written since the last TakeBytes, including the pending ones.
  uint64_t BitCount() const { return bytes_.size() * 8 + pendingBits_; }
  // The whole bytes written so far; the caller hands them on and then calls DropBytes.
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  void DropBytes() { bytes_.clear(); }
  // Forgets everything, including pending bits.
  void Reset() {
    bytes_.clear();
    pending_ = 0;
    pendingBits_ = 0;
  }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t pending_ = 0;  // only the low pendingBits_ bits are still unwritten
  int pendingBits_ = 0;
};
