/*
 * Walks an existing archive's blocks and decodes file entries through reader, pipe and unpacker,
 * into a file or only for their CRC. DecodeNext moves forward from wherever the last entry ended,
 * while DecodeAt seeks to one block; both end in DecodeCurrent, which sets up the data path and
 * turns what happened into a single Result. Open must succeed before either is called, and a solid
 * archive needs its file entries decoded in order, without gaps.
 */
#include "pack/KeptEntryDecoder.h"

#include "platform/Crc32.h"
#include "platform/OsBackend.h"
#include "platform/Strings.h"

namespace {

constexpr int kCipherBlock = 16;

}  // namespace

// Members are built in the order the header declares them: given_ must precede archive_, and each
// later stage takes a reference to an earlier one.
KeptEntryDecoder::KeptEntryDecoder(const char* password, PackLog& log)
    : password_(password),
      log_(log),
      given_(password),
      archive_(&given_),
      reader_(archive_),
      pipe_(*this),
      unpacker_(pipe_) {
  archive_.ReportFileErrors(false);
  output_.reportErrors = false;
}

KeptEntryDecoder::~KeptEntryDecoder() {
  Close();
  RemoveOutput();
}

void KeptEntryDecoder::RemoveOutput() {
  output_.Close();
  if (outputName_[0] != 0) os::RemoveFile(outputName_, nullptr);
  outputName_[0] = 0;
}

bool KeptEntryDecoder::Open(const char* path) {
  InitCrc32Table();
  return archive_.Open(path) && archive_.IsOpen();
}

KeptEntryDecoder::Result KeptEntryDecoder::DecodeNext(const char* outPath) {
  for (;;) {
    if (reader_.Next() == 0 || archive_.BrokenHeader() || archive_.BlockType() == kBlockEnd) {
      // Reaching the end block counts as damage too: the caller asked for an entry that the
      // archive does not hold.
      return archive_.Failed() ? Result::kReadFailed : Result::kDamaged;
    }
    if (archive_.BlockType() == kBlockFile && (archive_.FileBlock().flags & kFileSplitBefore) == 0 &&
        !archive_.IsDirectoryEntry()) {
      break;
    }
    archive_.SkipToNextBlock();
  }
  return DecodeCurrent(outPath);
}

KeptEntryDecoder::Result KeptEntryDecoder::DecodeAt(int64_t blockPos) {
  if (!archive_.Seek(blockPos) || archive_.ReadBlock() == 0 || archive_.BrokenHeader() ||
      archive_.BlockType() != kBlockFile) {
    return archive_.Failed() ? Result::kReadFailed : Result::kDamaged;
  }
  return DecodeCurrent(nullptr);
}

KeptEntryDecoder::Result KeptEntryDecoder::DecodeCurrent(const char* outPath) {
  const FileHeader& header = archive_.FileBlock();
  if (!EntryReader::CanUnpack(header)) return Result::kUnsupported;
  if (outPath != nullptr) {
    RemoveOutput();
    if (!output_.CreateNew(outPath)) return Result::kWriteFailed;
    // Recorded only after CreateNew succeeded, so RemoveOutput never deletes a file that was
    // already there under that name.
    StrCopyN(outputName_, outPath, kNameSize - 1);
  }
  // The header changes when the data continues in the next volume; the checks need the first.
  const FileHeader first = header;
  reader_.OpenData(password_);
  cancelled_ = false;
  pipe_.Start(reader_, outPath != nullptr ? &output_ : nullptr);
  Result result = DecodeData(first);
  if (archive_.IsOpen()) archive_.SkipToNextBlock();
  // A failing close can mean lost data, so it spoils a success, but it does not hide an earlier
  // cause.
  if (output_.IsOpen() && !output_.Close() && result == Result::kDecoded) result = Result::kWriteFailed;
  if (result == Result::kDecoded && (first.flags & kFileEncrypted) != 0) passwordProven_ = true;
  return result;
}

KeptEntryDecoder::Result KeptEntryDecoder::DecodeData(const FileHeader& header) {
  if (header.method == kMethodStored) {
    pipe_.CopyStored(header.totalUnpackedSize, reader_.Decrypting());
  } else {
    unpacker_.SetExpectedSize(header.totalUnpackedSize);
    unpacker_.Unpack(header.unpackVersion, (header.flags & kFileSolid) != 0);
    // Packed bytes the unpacker did not ask for are read all the same, so that the reader ends
    // on the entry's last part, whose header holds the file's CRC.
    uint8_t rest[4096];
    while (pipe_.ReadPacked(rest, sizeof(rest) - kCipherBlock) > 0) {
    }
  }
  // The causes that cut the data short are tested before the CRC, which would fail as well and
  // make a break or a read error look like damage.
  if (cancelled_) return Result::kCancelled;
  if (archive_.Failed()) return Result::kReadFailed;
  if (reader_.VolumeMissing()) return Result::kVolumeMissing;
  if (pipe_.Stopped()) return Result::kWriteFailed;
  // The file's CRC is in the header of its last part.
  if (pipe_.Crc() != reader_.Part().dataCrc) {
    // If the first encrypted entry fails, the password is blamed; once one has passed, the same
    // mismatch in a later entry means damage.
    return (header.flags & kFileEncrypted) != 0 && !passwordProven_ ? Result::kWrongPassword
                                                                   : Result::kDamaged;
  }
  return Result::kDecoded;
}
