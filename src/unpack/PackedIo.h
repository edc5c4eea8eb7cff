// The byte path an unpacker works over: packed bytes in, unpacked bytes out.
// The extraction's DataPipe implements it over the entry reader; tests implement it over memory.
#pragma once

#include "platform/Types.h"

// Neither side is ever deleted through its interface, so neither needs a virtual destructor
// (which the module would carry for every implementation).
class PackedSource {
 public:
  // Up to `count` packed bytes into `buffer`: the number placed, 0 at the end of the entry's
  // packed data, -1 when the input is gone. With decryption on, the buffer needs room for the
  // count rounded up to a multiple of 16.
  virtual int ReadPacked(uint8_t* buffer, int count) = 0;

 protected:
  ~PackedSource() = default;
};

class UnpackedSink {
 public:
  virtual void WriteUnpacked(const uint8_t* buffer, size_t count) = 0;

 protected:
  ~UnpackedSink() = default;
};

class PackedIo : public PackedSource, public UnpackedSink {
 protected:
  ~PackedIo() = default;
};
