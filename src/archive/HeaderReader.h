// A short-lived reader over the bytes of one block header, plain or decrypted.
#pragma once

#include "platform/Memory.h"
#include "platform/Types.h"

class AesDecryptor;
class DiskFile;

class HeaderReader {
 public:
  explicit HeaderReader(DiskFile& file) : file_(file) {}
  HeaderReader(const HeaderReader&) = delete;
  HeaderReader& operator=(const HeaderReader&) = delete;

  // From now on header bytes are read in whole 16-byte pieces and decrypted, continuing the
  // decryptor's chain.
  void SetDecryptor(AesDecryptor* decryptor) { decryptor_ = decryptor; }

  // Appends `count` header bytes. Without a decryptor `dataSize` grows by what the file gave;
  // with one it grows by `count`, or not at all when the file gave nothing.
  void Read(size_t count);

  // Little-endian fields at `readPos`. Bytes beyond `dataSize` read as zero, so a short header
  // never reaches outside the buffer; such a header then fails its checksum.
  uint8_t Get1();
  uint16_t Get2();
  uint32_t Get4();
  void GetBytes(void* dst, size_t count);
  void Skip(size_t count) { readPos += count; }

  // CRC-32 (not yet complemented) over bytes 2 up to `readPos` or up to `dataSize`.
  uint32_t Checksum(bool parsedPartOnly) const;

  // Bytes taken from the file beyond those the header consumed (padding of encrypted headers).
  size_t Spare() const { return buffer_.Size() - dataSize; }

  size_t dataSize = 0;
  size_t readPos = 0;

 private:
  DiskFile& file_;
  AesDecryptor* decryptor_ = nullptr;
  DynArray<uint8_t> buffer_;
};
