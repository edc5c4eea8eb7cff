// Packs one input file into the spool: compressed through the LZ or the context-model encoder (or
// stored), encrypted when the archive has a password. A compressed result that is not smaller
// than the file is thrown away and the file stored instead.
#pragma once

#include "archive/BlockFormat.h"
#include "crypt/KeyDerivation.h"
#include "pack/HeaderCrypt.h"
#include "encode/LzEncoder.h"
#include "encode/PpmEncoder.h"
#include "pack/EncryptStage.h"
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
  kFailed,   // the archive cannot go on (no random source, memory); reported
  kWriteFailed,  // the archive cannot go on: its temporary data could not be written; reported
};

// When files go through the context-model encoder instead of the LZ one.
enum class PpmUse {
  kNever,
  kAlways,
  // Text-like files whose context-model packing is smaller than their LZ packing. In a solid
  // archive the first packed file decides for the whole stream, since LZ and context-model
  // files of one stream would each need the other's bytes as history.
  kWhenSmaller,
};

class EntryPacker {
 public:
  // `encoder` is null for stored archives (-m0). `password` may be empty. `solid` asks for one
  // continuous LZ stream over all files.
  EntryPacker(LzEncoder* encoder, bool solid, const char* password, Spool& spool, PackLog& log);
  ~EntryPacker();
  EntryPacker(const EntryPacker&) = delete;
  EntryPacker& operator=(const EntryPacker&) = delete;

  // The context-model encoder and when to use it (without a call: never).
  void UsePpm(PpmEncoder* ppm, PpmUse use) {
    ppm_ = ppm;
    ppmUse_ = ppm != nullptr ? use : PpmUse::kNever;
  }

  // In a solid stream, keep a file packed by LZ even when it grew by under 1 %: stored, it would
  // not be in the unpacker's window, so later copies of it (installers carry the same compressed
  // files in many places) could not refer to it. For streams of data that is packed already.
  void KeepLarger(bool keep) { keepLarger_ = keep; }

  PackResult Pack(const InputEntry& input, PackedEntry& packed);

  // Input bytes read so far, reported through the log's progress against `total`.
  uint64_t BytesRead() const { return bytesRead_; }
  void SetProgressTotal(uint64_t total) { progressTotal_ = total; }

 private:
  // Where packed bytes go: through the entry's encryptor when there is a password, then into the
  // spool. Counts the bytes before encryption, the size that decides between packing and storing.
  class Output : public LzOutput {
   public:
    Output(Spool& spool, EntryEncryptor& encryptor)
        : spool_(spool), encryptor_(encryptor), stage_(encryptor, spool) {}
    void Start(bool encrypting) {
      encrypting_ = encrypting;
      staged_ = encrypting && EncryptStageInUse();
      count_ = 0;
      failed_ = false;
    }
    bool WritePacked(const uint8_t* data, size_t size) override {
      count_ += size;
      bool ok = staged_       ? stage_.Write(data, size)
                : encrypting_ ? encryptor_.Write(data, size, spool_)
                              : spool_.Append(data, size);
      if (!ok) failed_ = true;
      return ok;
    }
    bool Finish() {
      if (staged_ ? !stage_.Finish() : encrypting_ && !encryptor_.Finish(spool_)) failed_ = true;
      return !failed_;
    }
    // Before the spool is emptied or the encryptor restarted: a pass given up halfway may still
    // be encrypting on the stage's thread.
    void Settle() { stage_.Settle(); }
    uint64_t Count() const { return count_; }
    bool Failed() const { return failed_; }

   private:
    Spool& spool_;
    EntryEncryptor& encryptor_;
    EncryptStage stage_;
    bool encrypting_ = false;
    bool staged_ = false;
    uint64_t count_ = 0;
    bool failed_ = false;
  };
  enum class ReadResult { kDone, kReadError, kOutputError };
  // Where ReadAll sends the file's bytes.
  enum class Sink { kOutput, kLz, kPpm };
  ReadResult ReadAll(intptr_t file, const InputEntry& input, Sink sink, bool countProgress,
                     uint32_t* crc, uint64_t* size);
  // One encoding pass over the whole file into `out`; the encoder is left after EndFile (or
  // after DiscardFile when the pass failed).
  ReadResult EncodePass(intptr_t file, const InputEntry& input, Sink method, bool solid,
                        LzOutput& out, bool countProgress, PackedEntry& packed);
  // Whether the first bytes of the file look like text (the file position goes back to 0).
  bool LooksLikeText(intptr_t file);
  // Bytes that the first `limit` bytes of the file pack to with `method` in a stream of their
  // own (UINT64_MAX when that fails); the encoder forgets the trial again.
  uint64_t TrialSize(intptr_t file, Sink method, uint64_t limit);
  static constexpr uint64_t kTrialBytes = 4u << 20;
  Sink ChooseMethod(intptr_t file, const InputEntry& input, bool solidNow, PackedEntry& packed,
                    uint64_t* lzSize, bool* counted);
  PackResult Store(intptr_t file, const InputEntry& input, PackedEntry& packed, bool again);
  PackResult Fail(const char* format, const char* name, PackResult result);

  LzEncoder* encoder_;
  PpmEncoder* ppm_ = nullptr;
  PpmUse ppmUse_ = PpmUse::kNever;
  Sink streamMethod_ = Sink::kOutput;  // the method of a solid stream, once its first file chose
  bool solid_;
  bool keepLarger_ = false;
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
