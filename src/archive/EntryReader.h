// The one way to read an archive's entries: its blocks in order across the volumes of a set, and
// the packed bytes of the entry at hand, limited to its packed size, continued into the next
// volume where the entry is split, and decrypted. The extraction and its service payloads, the
// listing, and the maker's reading of the archive it adds to and decoding of the entries it keeps
// all read through it.
#pragma once

#include "archive/Archive.h"
#include "crypt/Aes.h"
#include "platform/Types.h"
#include "unpack/PackedIo.h"

class EntryReader : public PackedSource {
 public:
  // `archive` outlives the reader; it is open and checked before the first Next or OpenData.
  explicit EntryReader(Archive& archive);

  // Whether an entry's data can be unpacked here: stored, or packed for an unpack version that
  // the unpacker decodes.
  static bool CanUnpack(const FileHeader& header);

  // The header size of the next block, or 0 at the end of the archive or of the set (a missing
  // volume is reported and counted as a warning) and once the archive failed. A volume ends at an
  // end block that announces the next one, or without an end block after an entry that continues
  // in the next volume and whose data was not read there.
  size_t Next();
  // True when the last Next() crossed into a new volume.
  bool Switched() const { return switched_; }

  // Starts reading the data of the block just handed out, a file or a service block: positions
  // the archive at its packed bytes. Encrypted data is decrypted with `password` (null or empty:
  // handed out as it is, and the entry's check tells); other data is handed out as it is.
  void OpenData(const char* password);
  // The packed bytes, across the volumes the entry is split over.
  int ReadPacked(uint8_t* buffer, int count) override;
  // The data ended at a next volume that is not there.
  bool VolumeMissing() const { return volumeMissing_; }
  // The header of the part the data is read from: the last part of an entry holds its CRC.
  const FileHeader& Part() const { return *part_; }
  // The CRC-32 (not complemented) of the packed bytes read from the part so far; only parts that
  // continue in another volume carry one to check it against.
  uint32_t PartCrc() const { return partCrc_; }
  bool Decrypting() const { return decrypting_; }

  // Where the reading stands in the current volume, and that volume's size, for progress (the
  // size is measured on the first call in each volume).
  uint64_t VolumePosition() const { return static_cast<uint64_t>(archive_.BlockStart()) + readInPart_; }
  uint64_t VolumeSize();

 private:
  // At the end of a part that continues: checks the part, switches to the next volume and takes
  // the next part. False when the next volume is missing.
  bool ContinueInNextVolume();

  Archive& archive_;
  bool switched_ = false;
  // The part at hand continues in the next volume and the rest of its data is not read yet.
  bool continues_ = false;
  // The archive's file or service block whose data is read: it holds the part at hand.
  const FileHeader* part_ = nullptr;
  uint64_t packedLeft_ = 0;
  uint64_t readInPart_ = 0;
  uint64_t volumeSize_ = 0;  // 0: not measured in this volume yet
  uint32_t partCrc_ = 0xFFFFFFFFu;
  bool volumeMissing_ = false;
  bool decrypting_ = false;
  AesDecryptor decryptor_;
};
