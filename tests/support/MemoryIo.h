// A PackedIo over memory: packed bytes from a vector (in chunks of a chosen size, optionally
// failing at a chosen read), unpacked bytes collected in another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "unpack/PackedIo.h"

class MemoryIo : public PackedIo {
 public:
  MemoryIo() = default;
  explicit MemoryIo(std::vector<uint8_t> packed) { SetPacked(std::move(packed)); }

  // The packed data of the next entry; the read position goes back to its start.
  void SetPacked(std::vector<uint8_t> packed);

  int ReadPacked(uint8_t* buffer, int count) override;
  void WriteUnpacked(const uint8_t* buffer, size_t count) override;

  // Largest number of bytes one read hands out.
  size_t maxChunk = SIZE_MAX;
  // The read with this number (counted from 0 over the object's life) returns -1; -1: never.
  int failAtRead = -1;

  std::vector<uint8_t> output;
  int reads = 0;
  size_t writes = 0;
  // A read asked for a count that is not a multiple of 16.
  bool unalignedRequest = false;

 private:
  std::vector<uint8_t> packed_;
  size_t readPos_ = 0;
};
