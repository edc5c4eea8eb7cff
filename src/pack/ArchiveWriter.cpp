#include "pack/ArchiveWriter.h"

#include "platform/Crc32.h"

namespace {

constexpr size_t kEntryFixedSize = 32;  // block head up to the attributes
constexpr size_t kMaxHeaderSize = 0xFFFF;

void PutHead(ByteSink& sink, uint8_t type, uint16_t flags) {
  sink.Put2(0);  // checksum, sealed last
  sink.Put1(type);
  sink.Put2(flags);
  sink.Put2(0);  // size, patched once known
}

void PatchSize(DynArray<uint8_t>& header) {
  header[5] = static_cast<uint8_t>(header.Size() & 0xFF);
  header[6] = static_cast<uint8_t>(header.Size() >> 8);
}

// Only the modification time is written: its base is dosTime, so the record carries the odd
// second that the DOS format drops and the remainder in the fewest bytes that hold it exactly
// (the reader fills the missing low-order bytes with zeros).
void PutExtendedTime(ByteSink& sink, const TimeRecord& mtime) {
  uint32_t remainder = mtime.remainder;
  unsigned count = 0;
  if (remainder != 0) count = (remainder & 0xFFFF) == 0 ? 1 : (remainder & 0xFF) == 0 ? 2 : 3;
  unsigned nibble = 0x8 | ((mtime.second & 1) ? 0x4 : 0) | count;
  sink.Put2(nibble << 12);
  for (unsigned j = 0; j < count; ++j) sink.Put1((remainder >> (8 * (j + 3 - count))) & 0xFF);
}

}  // namespace

void SealHeaderChecksum(DynArray<uint8_t>& header) {
  uint32_t crc = Crc32(0xFFFFFFFFu, header.Data() + 2, header.Size() - 2);
  uint16_t sum = static_cast<uint16_t>(~crc & 0xFFFF);
  header[0] = static_cast<uint8_t>(sum & 0xFF);
  header[1] = static_cast<uint8_t>(sum >> 8);
}

void BuildMainBlock(uint16_t flags, uint8_t cryptVersion, DynArray<uint8_t>& out) {
  out.Clear();
  ByteSink sink(out);
  PutHead(sink, kBlockMain, flags);
  sink.Put2(0);  // reserved
  sink.Put4(0);  // reserved
  if (flags & kMainCryptVersion) sink.Put1(cryptVersion);
  PatchSize(out);
  SealHeaderChecksum(out);
}

bool BuildEntryBlock(const FileHeader& header, const uint8_t* nameField, size_t nameLength,
                     const uint8_t* serviceData, size_t serviceSize, uint64_t sizeHint,
                     DynArray<uint8_t>& out) {
  out.Clear();
  uint16_t flags = static_cast<uint16_t>(header.flags & ~kFileLargeSizes);
  bool large = NeedsLargeSizes(sizeHint) || NeedsLargeSizes(header.totalPackedSize) ||
               NeedsLargeSizes(header.totalUnpackedSize);
  if (large) flags |= kFileLargeSizes;
  if (nameLength > kMaxHeaderSize) return false;
  // The reader measures a service block's data from headerSize without discounting the 64-bit
  // sizes or an extended time, so a service block with either would read back shifted.
  if (header.blockType == kBlockService && (large || (flags & kFileExtendedTime))) return false;

  ByteSink sink(out);
  PutHead(sink, header.blockType, flags);
  sink.Put4(static_cast<uint32_t>(header.totalPackedSize));
  sink.Put4(static_cast<uint32_t>(header.totalUnpackedSize));
  sink.Put1(header.hostSystem);
  sink.Put4(header.dataCrc);
  sink.Put4(header.dosTime);
  sink.Put1(header.unpackVersion);
  sink.Put1(header.method);
  sink.Put2(static_cast<unsigned>(nameLength));
  sink.Put4(header.attributes);
  if (large) {
    sink.Put4(static_cast<uint32_t>(header.totalPackedSize >> 32));
    sink.Put4(static_cast<uint32_t>(header.totalUnpackedSize >> 32));
  }
  sink.PutBytes(nameField, nameLength);
  if (header.blockType == kBlockService) sink.PutBytes(serviceData, serviceSize);
  if (flags & kFileSalt) sink.PutBytes(header.salt, 8);
  if (flags & kFileExtendedTime) PutExtendedTime(sink, header.mtime);
  if (out.Size() > kMaxHeaderSize || out.Size() < kEntryFixedSize) return false;
  PatchSize(out);
  SealHeaderChecksum(out);
  return true;
}

void BuildEndBlock(uint16_t flags, DynArray<uint8_t>& out) {
  out.Clear();
  ByteSink sink(out);
  PutHead(sink, kBlockEnd, flags);
  PatchSize(out);
  SealHeaderChecksum(out);
}
