// libFuzzer target for the unpacker: any bytes as one to four entries of a packed stream.
//
// Input layout:
//   byte 0     bits 0-1: number of entries - 1; bit 2 + k: entry k + 1 continues the stream
//              (solid); bit 5: unpack version 36 instead of 29
//   bytes 1-2  expected unpacked size of each entry in units of 16 bytes, little-endian
//   then, for each entry but the last, a 2-byte little-endian length and that many packed
//   bytes; the last entry takes the rest.
//
// The seed corpus in corpus/ comes from make_unpack_corpus.cpp.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "unpack/UnpackEngine.h"

namespace {

class FuzzIo : public PackedIo {
 public:
  int ReadPacked(uint8_t* buffer, int count) override {
    size_t n = size - position < size_t(count) ? size - position : size_t(count);
    std::memcpy(buffer, data + position, n);
    position += n;
    return int(n);
  }
  void WriteUnpacked(const uint8_t* buffer, size_t count) override {
    // Touch the bytes so that the sanitizer checks the range handed out.
    for (size_t i = 0; i < count; i += 4096) checksum += buffer[i];
    if (count > 0) checksum += buffer[count - 1];
    written += count;
  }
  const uint8_t* data = nullptr;
  size_t size = 0, position = 0;
  uint64_t written = 0;
  uint32_t checksum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One engine for the whole run: creating the 4 MiB window for every input would dominate.
  static FuzzIo io;
  static UnpackEngine engine(io);
  if (size < 3) return 0;
  int entries = (data[0] & 3) + 1;
  int version = (data[0] & 0x20) ? 36 : 29;
  uint64_t expected = uint64_t(data[1] | data[2] << 8) * 16;
  size_t at = 3;
  for (int k = 0; k < entries; k++) {
    size_t length = size - at;
    if (k + 1 < entries) {
      if (size - at < 2) return 0;
      length = size_t(data[at] | data[at + 1] << 8);
      at += 2;
      if (length > size - at) length = size - at;
    }
    io.data = data + at;
    io.size = length;
    io.position = 0;
    io.written = 0;
    engine.SetExpectedSize(expected);
    engine.Unpack(version, k > 0 && (data[0] & (4 << (k - 1))) != 0);
    if (io.written > expected + 0x400000) __builtin_trap();  // clipping failed
    at += length;
  }
  return 0;
}
