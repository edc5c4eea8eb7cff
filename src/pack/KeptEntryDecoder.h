// Decodes the entries that `zeb a` keeps from a solid archive or a volume set, so that they can be
// packed again together with the new files. Each entry of a solid archive continues the stream of
// the entries before it, so the stream is decoded once from front to back, replaced entries
// included: their data goes nowhere, but the unpacker must have seen it for the entries after
// them. Entries split over volumes are read on into the next volume. An entry of an archive
// that is not solid can also be decoded alone, to check it (and the password) before it is
// copied as it is. The bytes take the extraction's path (entry reader, pipe, unpacker); the
// maker owns the stop: a break (the log's) or a failed write ends the decoding with a result,
// and the writer cleans up.
#pragma once

#include "archive/Archive.h"
#include "archive/EntryReader.h"
#include "extract/DataPipe.h"
#include "pack/GivenPassword.h"
#include "pack/PackLog.h"
#include "platform/DiskFile.h"
#include "platform/Types.h"
#include "unpack/UnpackEngine.h"

class KeptEntryDecoder : private PipeControl {
 public:
  enum class Result {
    kDecoded,
    kWrongPassword,  // the first encrypted entry failed its check
    kDamaged,        // a header or an entry's data failed its check
    kReadFailed,     // the archive could not be read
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
  // Checked after every read, because the unpacker asks for input often and never runs long
  // without it.
  bool AfterRead() override { return !(cancelled_ = log_.Cancelled()); }
  bool AfterWrite() override { return true; }

  Result DecodeCurrent(const char* outPath);
  Result DecodeData(const FileHeader& header);

  const char* password_;
  PackLog& log_;
  GivenPassword given_;
  Archive archive_;
  EntryReader reader_;
  DataPipe pipe_;
  UnpackEngine unpacker_;
  DiskFile output_;
  bool cancelled_ = false;
  // An encrypted entry has passed its check: from then on a failing one is damage.
  bool passwordProven_ = false;
  char outputName_[kNameSize] = {};  // the file DecodeNext created; empty when none
};
