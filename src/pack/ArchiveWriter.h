// Serialises the blocks of a Zeb archive exactly as the archive reader parses them: the main
// block, file and service blocks, the end block, each with its header checksum.
#pragma once

#include "archive/BlockFormat.h"
#include "platform/Memory.h"
#include "platform/Types.h"

// Host system written into every entry: Windows-style attributes, used as stored by the reader.
constexpr uint8_t kHostWindows = 2;
// Unpack versions we write: LZ streams need the version-29 unpacker; stored data needs nothing,
// but 20 is the least for which the reader checks the packed CRC of split parts, and encrypted
// entries need 29 or the reader derives no key.
constexpr uint8_t kUnpackVersionStored = 20;
constexpr uint8_t kUnpackVersionPacked = 29;
// The cryptVersion byte of archives with encrypted headers: below 36, so the reader derives the
// header keys with the version-29 rule, the one we derive with for entries as well.
constexpr uint8_t kHeaderCryptVersion = 29;

// Appends little-endian fields to a growing byte buffer.
class ByteSink {
 public:
  explicit ByteSink(DynArray<uint8_t>& out) : out_(out) {}
  void Put1(unsigned value) { out_.Push(static_cast<uint8_t>(value)); }
  void Put2(unsigned value) {
    Put1(value & 0xFF);
    Put1((value >> 8) & 0xFF);
  }
  void Put4(uint32_t value) {
    Put2(value & 0xFFFF);
    Put2(value >> 16);
  }
  void PutBytes(const uint8_t* data, size_t size) {
    for (size_t i = 0; i < size; ++i) out_.Push(data[i]);
  }

 private:
  DynArray<uint8_t>& out_;
};

// Writes the header checksum into bytes 0-1 of a finished header: the low 16 bits of the
// complemented CRC-32 over bytes 2 to the end.
void SealHeaderChecksum(DynArray<uint8_t>& header);

// The main block: 13 bytes, 14 with the cryptVersion byte (flag 0x0200).
void BuildMainBlock(uint16_t flags, uint8_t cryptVersion, DynArray<uint8_t>& out);

// A file block (header.blockType 0x74) or service block (0x7A) from the fields of `header`:
// flags, totalPackedSize (of this part), totalUnpackedSize, hostSystem, dataCrc, dosTime,
// unpackVersion, method, attributes, salt (flag 0x0400) and the modification time's odd second
// and 100 ns remainder (flag 0x1000). `nameField` is the complete name field; `serviceData`
// follows it in service blocks. Flag 0x0100 is set here when the sizes need it, so callers give
// the same answer for every part of a split entry by passing the entry's largest size in
// `sizeHint`. Returns false when the header would not fit its 16-bit size.
bool BuildEntryBlock(const FileHeader& header, const uint8_t* nameField, size_t nameLength,
                     const uint8_t* serviceData, size_t serviceSize, uint64_t sizeHint,
                     DynArray<uint8_t>& out);

// The end-of-archive block; flag 0x0001 announces a next volume.
void BuildEndBlock(uint16_t flags, DynArray<uint8_t>& out);

// True when an entry of this size needs the 64-bit size fields. 0xFFFFFFFF itself counts: without
// the high parts the reader takes that value as "size unknown".
inline bool NeedsLargeSizes(uint64_t size) { return size >= 0xFFFFFFFFull; }
