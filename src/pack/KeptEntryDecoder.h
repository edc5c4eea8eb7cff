// Decodes the entries that `zeb a` keeps from a solid archive or a volume set, so that they can be
// packed again together with the new files. Each entry of a solid archive continues the stream of
// the entries before it, so the stream is decoded once from front to back, replaced entries
// included: their data goes nowhere, but the unpacker must have seen it for the entries after
// them. Entries split over volumes are read on into the next volume. An entry of an archive
// that is not solid can also be decoded alone, to check it (and the password) before it is
// copied as it is.
#pragma once

#include "archive/Archive.h"
#include "archive/VolumeSequence.h"
#include "pack/GivenPassword.h"
#include "pack/PackLog.h"
#include "platform/Types.h"
#include "unpack/PackedIo.h"
#include "unpack/UnpackEngine.h"

class KeptEntryDecoder {
 public:
  enum class Result {
    kDecoded,
    kWrongPassword,  // the first encrypted entry failed its check
    kDamaged,        // a header or an entry's data failed its check
    kUnsupported,    // packed by a method this unpacker does not know
    kVolumeMissing,  // an entry continues in a volume that is not there
    kWriteFailed,    // the decoded data could not be written
    kCancelled,      // the log asked to stop
  };

  // `password` and `log` must outlive the decoder.
  KeptEntryDecoder(const char* password, PackLog& log);
  ~KeptEntryDecoder();
  KeptEntryDecoder(const KeptEntryDecoder&) = delete;
  KeptEntryDecoder& operator=(const KeptEntryDecoder&) = delete;

  bool Open(const char* path);
  // Windows renames nothing over a file that is still open: the archive must be closed before
  // the new one takes its name.
  void Close() { archive_.Close(); }
  // Decodes the next file entry (folders have no data and are passed over) into a new file
  // `outPath` (null: decoded only to carry the stream on), which must not exist yet.
  Result DecodeNext(const char* outPath);
  // Decodes the file entry whose block starts at `blockPos` by itself, only to check it.
  Result DecodeAt(int64_t blockPos);
  // Removes the file the last DecodeNext created, if it is still there (the destructor too).
  void RemoveOutput();

 private:
  // Packed bytes straight from the archive (decrypted when the entry is encrypted), unpacked
  // bytes into the output file with their CRC. Not the extraction's pipe: that one reports
  // through the application and ends the process on a break, which would leave the new
  // archive's temporary files behind; here a break or a failed write ends the run, and the
  // writer cleans up.
  class Io : public PackedIo {
   public:
    explicit Io(PackLog& log) : log_(log) {}
    void Start(Archive* source, const FileHeader& header, bool decrypting, intptr_t target);
    int ReadPacked(uint8_t* buffer, int count) override;
    void WriteUnpacked(const uint8_t* buffer, size_t count) override;
    uint32_t Crc() const { return ~crc_; }
    bool WriteFailed() const { return writeFailed_; }
    bool Cancelled() const { return cancelled_; }
    bool VolumeMissing() const { return volumeMissing_; }

    AesDecryptor decryptor;

   private:
    PackLog& log_;
    Archive* source_ = nullptr;
    uint64_t packedLeft_ = 0;
    bool continues_ = false;  // the part being read continues in the next volume
    bool decrypting_ = false;
    intptr_t target_ = -1;
    uint32_t crc_ = 0xFFFFFFFFu;
    bool writeFailed_ = false;
    bool cancelled_ = false;
    bool volumeMissing_ = false;
  };

  Result DecodeCurrent(const char* outPath);
  Result DecodeData(const FileHeader& header);

  const char* password_;
  GivenPassword given_;
  Archive archive_;
  VolumeWalk walk_;
  Io io_;
  UnpackEngine unpacker_;
  // An encrypted entry has passed its check: from then on a failing one is damage.
  bool passwordProven_ = false;
  char output_[kNameSize] = {};  // the file DecodeNext created; empty when none
};
