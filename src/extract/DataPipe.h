// The byte path of one entry: packed bytes from the archive (limited to the entry's packed size,
// continued across volumes, decrypted in place) to the unpacker, and unpacked bytes from the
// unpacker to the output file, a memory buffer or nowhere (test mode), with the CRC-32 kept on
// the way. One pipe belongs to each extraction run and one to each archive (service payloads).
#pragma once

#include "crypt/Aes.h"
#include "platform/Memory.h"
#include "platform/Types.h"
#include "unpack/PackedIo.h"

class Archive;
class DiskFile;
struct SubHeader;

class DataPipe : public PackedIo {
 public:
  DataPipe();
  ~DataPipe() override;
  DataPipe(const DataPipe&) = delete;
  DataPipe& operator=(const DataPipe&) = delete;

  // Everything zero, none or false, except showProgress (on) and both CRCs (0xFFFFFFFF).
  void Reset();
  // A null argument leaves that side unchanged.
  void SetFiles(Archive* newSource, DiskFile* newTarget);
  void SetPackedSize(int64_t size) { packedLeft = size; }
  // Decryption is on (decryptVersion = version) only with a non-empty password; the key is
  // derived for versions 29 and later, so version 0 turns decryption off without deriving.
  void SetDecryption(int version, const char* password, const uint8_t* salt, bool preserveInput);
  // Unpacked bytes are appended to `buffer` instead of going to the target, up to `limit` bytes in
  // all; a chunk that would pass the limit is dropped whole. The buffer grows with what arrives,
  // never with what a header declares: a damaged or hostile size costs no memory.
  void SetMemoryTarget(DynArray<uint8_t>* buffer, uint64_t limit);
  void SetTestMode(bool on) { testMode = on; }
  void SetSkipCrc(bool on) { skipCrc = on; }
  void SetShowProgress(bool on) { showProgress = on; }
  void SetServiceHeader(SubHeader* header) { serviceHeader = header; }
  void SetContinuesInNextVolume(bool on) { continuesInNextVolume = on; }

  int ReadPacked(uint8_t* buffer, int count) override;
  void WriteUnpacked(const uint8_t* buffer, size_t count) override;
  // The copy loop of stored entries: reads the whole packed data, writes at most `size` bytes.
  void CopyStored(uint64_t size);

  Archive* source = nullptr;
  DiskFile* target = nullptr;
  SubHeader* serviceHeader = nullptr;
  int64_t packedLeft = 0;
  bool continuesInNextVolume = false;
  bool nextVolumeMissing = false;
  DynArray<uint8_t>* memoryTarget = nullptr;  // null: bytes go to the target file
  uint64_t memoryLimit = 0;
  bool testMode = false;
  bool skipCrc = false;
  bool showProgress = true;
  int64_t readSoFar = 0;
  int64_t writtenSoFar = 0;
  uint32_t outputCrc = 0xFFFFFFFFu;
  uint32_t packedCrc = 0xFFFFFFFFu;
  uint8_t decryptVersion = 0;
  AesDecryptor decryptor;
  int64_t archiveSize = 0;

 private:
  void ShowReadProgress();
  // At the end of a part that continues: checks the part, switches to the next volume and
  // reloads the per-part fields. False when the next volume is missing.
  bool ContinueInNextVolume();
};

// Size of the one buffer the stored copy works with: large enough that the read and write
// system calls cost little beside the copy itself, small enough to stay in the processor's
// outer cache between the read, the write and the CRC.
constexpr int kStoredCopyBuffer = 0x100000;
