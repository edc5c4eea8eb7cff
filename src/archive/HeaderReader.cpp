/*
 * Collects the bytes of one block header, plain or decrypted, then serves them as little-endian
 * fields and as a checksum. Read appends to one growing buffer whose first dataSize bytes count as
 * the header; with a decryptor, more decrypted bytes may wait behind them for a later Read. The
 * getters only move readPos and never fetch, so the caller must Read enough before it parses.
 */
#include "archive/HeaderReader.h"

#include "crypt/Aes.h"
#include "platform/Crc32.h"
#include "platform/DiskFile.h"
#include "platform/Strings.h"

namespace {

constexpr size_t kCipherBlock = 16;

// DiskFile reads take an int count; header reads are at most 64 KiB, but keep the cast honest.
int ReadCount(size_t count) { return count > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(count); }

}  // namespace

void HeaderReader::Read(size_t count) {
  if (count == 0) return;
  if (decryptor_ == nullptr) {
    buffer_.Resize(dataSize + count);
    int got = file_.Read(buffer_.Data() + dataSize, ReadCount(count));
    if (got > 0) dataSize += static_cast<size_t>(got);
    buffer_.Resize(dataSize);
    return;
  }
  size_t spare = buffer_.Size() - dataSize;
  if (count <= spare) {
    dataSize += count;
    return;
  }
  size_t missing = count - spare;
  // Rounds up to whole cipher blocks: a first read of 7 bytes takes 16 and leaves 9 spare, so a
  // further 25 need only 16 more.
  size_t piece = (missing + kCipherBlock - 1) / kCipherBlock * kCipherBlock;
  size_t oldSize = buffer_.Size();
  buffer_.Resize(oldSize + piece);
  uint8_t* dst = buffer_.Data() + oldSize;
  // A short read leaves zeros, never stale heap bytes, behind the data the file gave.
  MemFill(dst, 0, piece);
  int got = file_.Read(dst, ReadCount(piece));
  decryptor_->DecryptCbc(dst, static_cast<int64_t>(piece));
  if (got > 0) dataSize += count;
}

uint8_t HeaderReader::Get1() {
  uint8_t value = readPos < dataSize ? buffer_[readPos] : 0;
  // Moves on even past the end, so readPos can exceed dataSize; GetBytes and Checksum allow for
  // that.
  ++readPos;
  return value;
}

uint16_t HeaderReader::Get2() {
  uint16_t low = Get1();
  uint16_t high = Get1();
  return static_cast<uint16_t>(low | (high << 8));
}

uint32_t HeaderReader::Get4() {
  uint32_t low = Get2();
  uint32_t high = Get2();
  return low | (high << 16);
}

void HeaderReader::GetBytes(void* dst, size_t count) {
  uint8_t* out = static_cast<uint8_t*>(dst);
  size_t available = readPos < dataSize ? dataSize - readPos : 0;
  size_t taken = count < available ? count : available;
  if (taken > 0) MemCopy(out, buffer_.Data() + readPos, taken);
  if (count > taken) MemFill(out + taken, 0, count - taken);
  readPos += count;
}

uint32_t HeaderReader::Checksum(bool parsedPartOnly) const {
  size_t end = dataSize;
  if (parsedPartOnly && readPos < end) end = readPos;
  // The first two bytes hold the stored checksum and stay out of the sum; with nothing behind them
  // the start value is returned.
  if (end < 3) return 0xFFFFFFFFu;
  return Crc32(0xFFFFFFFFu, buffer_.Data() + 2, end - 2);
}
