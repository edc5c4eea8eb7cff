// The byte path an unpacker works over: packed bytes in, unpacked bytes out.
// The extraction's DataPipe implements it; tests implement it over memory.
#pragma once

#include "platform/Types.h"

class PackedIo {
 public:
  virtual ~PackedIo() = default;
  // Up to `count` packed bytes into `buffer`: the number placed, 0 at the end of the entry's
  // packed data, -1 when the input is gone. With decryption on, the buffer needs room for the
  // count rounded up to a multiple of 16.
  virtual int ReadPacked(uint8_t* buffer, int count) = 0;
  virtual void WriteUnpacked(const uint8_t* buffer, size_t count) = 0;
};
