/*
 * Serves packed bytes from a vector, at most `maxChunk` per read and 0 at its end, and gathers
 * what is written.
 */
#include "support/MemoryIo.h"

#include <cstring>

void MemoryIo::SetPacked(std::vector<uint8_t> packed) {
  packed_ = std::move(packed);
  readPos_ = 0;
}

int MemoryIo::ReadPacked(uint8_t* buffer, int count) {
  // Failing reads are counted too, so `failAtRead` hits one read and later ones succeed.
  int number = reads++;
  if (count % 16 != 0) unalignedRequest = true;
  if (number == failAtRead) return -1;
  size_t left = packed_.size() - readPos_;
  size_t n = static_cast<size_t>(count);
  if (n > left) n = left;
  if (n > maxChunk) n = maxChunk;
  if (n > 0) std::memcpy(buffer, packed_.data() + readPos_, n);
  readPos_ += n;
  return static_cast<int>(n);
}

void MemoryIo::WriteUnpacked(const uint8_t* buffer, size_t count) {
  writes++;
  output.insert(output.end(), buffer, buffer + count);
}
