// Packs one input file into the spool: read once, compressed through the LZ encoder (or stored),
// encrypted when the archive has a password. A compressed result that is not smaller than the
// file is thrown away and the file stored instead.
#pragma once

#include "archive/BlockFormat.h"
#include "crypt/KeyDerivation.h"
#include "pack/HeaderCrypt.h"
#include "encode/LzEncoder.h"
#include "pack/PackLog.h"
#include "pack/Spool.h"
#include "platform/Types.h"

struct InputEntry;

// What packing one file produced: the fields its header needs.
struct PackedEntry {
  uint64_t unpackedSize = 0;  // bytes actually read
  uint32_t dataCrc = 0;       // CRC-32 of the unpacked data, complemented as headers hold it
  uint8_t method = kMethodStored;
  uint8_t unpackVersion = 0;
  bool solid = false;         // continues the previous file's LZ stream
  bool encrypted = false;
  uint8_t salt[kSaltSize] = {};
};

enum class PackResult {
  kPacked,   // the spool holds the entry's packed data
  kSkipped,  // the file could not be read; reported, the archive goes on without it
  kFailed,   // the archive cannot go on (spool write failure, no random source, memory); reported
};

class EntryPacker {
 public:
  // `encoder` is null for stored archives (-m0). `password` may be empty. `solid` asks for one
  // continuous LZ stream over all files.
  EntryPacker(LzEncoder* encoder, bool solid, const char* password, Spool& spool, PackLog& log);
  ~EntryPacker();
  EntryPacker(const EntryPacker&) = delete;
  EntryPacker& operator=(const EntryPacker&) = delete;

  PackResult Pack(const InputEntry& input, PackedEntry& packed);

  // Input bytes read so far, reported through the log's progress against `total`.
  uint64_t BytesRead() const { return bytesRead_; }
  void SetProgressTotal(uint64_t total) { progressTotal_ = total; }

 private:
  // Where packed bytes go: through the entry's encryptor when there is a password, then into the
  // spool. Counts the bytes before encryption, the size that decides between packing and storing.
  class Output : public LzOutput {
   public:
    Output(Spool& spool, EntryEncryptor& encryptor) : spool_(spool), encryptor_(encryptor) {}
    void Start(bool encrypting) {
      encrypting_ = encrypting;
      count_ = 0;
      failed_ = false;
    }
    bool WritePacked(const uint8_t* data, size_t size) override {
      count_ += size;
      bool ok = encrypting_ ? encryptor_.Write(data, size, spool_) : spool_.Append(data, size);
      if (!ok) failed_ = true;
      return ok;
    }
    bool Finish() {
      if (encrypting_ && !encryptor_.Finish(spool_)) failed_ = true;
      return !failed_;
    }
    uint64_t Count() const { return count_; }
    bool Failed() const { return failed_; }

   private:
    Spool& spool_;
    EntryEncryptor& encryptor_;
    bool encrypting_ = false;
    uint64_t count_ = 0;
    bool failed_ = false;
  };
  enum class ReadResult { kDone, kReadError, kOutputError };
  ReadResult ReadAll(intptr_t file, const InputEntry& input, bool toEncoder, bool countProgress,
                     uint32_t* crc, uint64_t* size);
  PackResult Store(intptr_t file, const InputEntry& input, PackedEntry& packed, bool again);
  PackResult Fail(const char* format, const char* name, PackResult result);

  LzEncoder* encoder_;
  bool solid_;
  char password_[kPasswordSize];
  Spool& spool_;
  PackLog& log_;
  EntryEncryptor encryptor_;
  Output output_;
  bool streamStarted_ = false;  // an LZ file has been kept in the stream
  uint64_t bytesRead_ = 0;
  uint64_t progressTotal_ = 0;
  uint8_t* buffer_;
};
