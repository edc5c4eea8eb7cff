// Holds one entry's packed bytes between packing and writing: the header in front of them needs
// their size and CRC, and a volume split needs them in parts. Small entries stay in memory;
// larger ones overflow into a temporary file beside the archive.
#pragma once

#include "pack/HeaderCrypt.h"
#include "platform/Memory.h"
#include "platform/Types.h"

class Spool : public EntryEncryptor::Sink {
 public:
  // `tempName` is where the overflow file goes (created on demand, deleted by Reset and the
  // destructor); `memoryLimit` the bytes kept in memory before overflowing.
  Spool(const char* tempName, size_t memoryLimit);
  ~Spool() override;
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  // Empties the spool for the next entry.
  void Reset();
  bool Take(const uint8_t* data, size_t size) override { return Append(data, size); }
  bool Append(const uint8_t* data, size_t size);
  uint64_t Size() const { return size_; }
  // Exchanges everything with `other`, temporary file and name included: a worker packs into its
  // own spool and hands the bytes to the entry's without copying them.
  void Swap(Spool& other);

  // Reading back from the start; `Read` returns the bytes placed, 0 at the end, -1 on failure.
  bool Rewind();
  int Read(uint8_t* buffer, int count);

 private:
  char tempName_[kNameSize];
  size_t memoryLimit_;
  DynArray<uint8_t> memory_;
  intptr_t file_;
  uint64_t size_ = 0;
  uint64_t readPos_ = 0;
};
