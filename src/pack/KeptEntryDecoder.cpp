#include "pack/KeptEntryDecoder.h"

#include "crypt/KeyDerivation.h"
#include "platform/Crc32.h"
#include "platform/Memory.h"
#include "platform/OsBackend.h"
#include "platform/Strings.h"

namespace {

constexpr uint8_t kUnpackVersion29 = 29;
constexpr uint8_t kUnpackVersion36 = 36;
constexpr int kCipherBlock = 16;
constexpr int kStoredChunk = 1 << 16;

}  // namespace

void KeptEntryDecoder::Io::Start(Archive* source, const FileHeader& header, bool decrypting,
                                 intptr_t target) {
  source_ = source;
  packedLeft_ = header.totalPackedSize;
  continues_ = (header.flags & kFileSplitAfter) != 0;
  decrypting_ = decrypting;
  target_ = target;
  crc_ = 0xFFFFFFFFu;
  writeFailed_ = false;
  cancelled_ = false;
  volumeMissing_ = false;
}

int KeptEntryDecoder::Io::ReadPacked(uint8_t* buffer, int count) {
  // Checked here because the unpacker asks for input often and never runs long without it.
  if (log_.Cancelled()) {
    cancelled_ = true;
    return -1;
  }
  if (writeFailed_) return -1;
  while (packedLeft_ == 0 && continues_) {
    VolumeContinuation next;
    if (!SwitchToNextVolume(*source_, &next)) {
      volumeMissing_ = true;
      return -1;
    }
    // A next volume that does not continue the entry ends its data here; the CRC tells.
    continues_ = next.continues && next.splitAfter;
    packedLeft_ = next.continues ? static_cast<uint64_t>(next.packedSize) : 0;
  }
  int want = packedLeft_ < static_cast<uint64_t>(count) ? static_cast<int>(packedLeft_) : count;
  if (want == 0) return 0;
  int got = source_->Read(buffer, want);
  if (got <= 0) return -1;
  packedLeft_ -= static_cast<uint64_t>(got);
  // The unpacker's buffer has room for the count rounded up to whole cipher blocks.
  if (decrypting_) decryptor.DecryptCbc(buffer, (got + kCipherBlock - 1) & ~(kCipherBlock - 1));
  return got;
}

void KeptEntryDecoder::Io::WriteUnpacked(const uint8_t* buffer, size_t count) {
  crc_ = Crc32(crc_, buffer, count);
  if (target_ == -1 || writeFailed_) return;
  while (count > 0) {
    uint32_t piece = count > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(count);
    uint32_t written = 0;
    if (!os::WriteFile(target_, buffer, piece, &written) || written != piece) {
      writeFailed_ = true;
      return;
    }
    buffer += piece;
    count -= piece;
  }
}

KeptEntryDecoder::KeptEntryDecoder(const char* password, PackLog& log)
    : password_(password), given_(password), archive_(&given_), walk_(archive_), io_(log), unpacker_(io_) {
  archive_.reportErrors = false;
  AesDecryptor::InitTables();
}

KeptEntryDecoder::~KeptEntryDecoder() {
  Close();
  RemoveOutput();
}

void KeptEntryDecoder::RemoveOutput() {
  if (output_[0] != 0) os::RemoveFile(output_, nullptr);
  output_[0] = 0;
}

bool KeptEntryDecoder::Open(const char* path) {
  InitCrc32Table();
  return archive_.Open(path) && archive_.IsOpen();
}

KeptEntryDecoder::Result KeptEntryDecoder::DecodeNext(const char* outPath) {
  for (;;) {
    if (walk_.Next(false) == 0 || archive_.brokenHeader || archive_.lastBlockType == kBlockEnd) {
      return Result::kDamaged;
    }
    if (archive_.lastBlockType == kBlockFile && (archive_.fileHeader.flags & kFileSplitBefore) == 0 &&
        !archive_.IsDirectoryEntry()) {
      break;
    }
    archive_.SkipToNextBlock();
  }
  return DecodeCurrent(outPath);
}

KeptEntryDecoder::Result KeptEntryDecoder::DecodeAt(int64_t blockPos) {
  if (!archive_.Seek(blockPos, FromStart) || archive_.ReadBlock() == 0 || archive_.brokenHeader ||
      archive_.lastBlockType != kBlockFile) {
    return Result::kDamaged;
  }
  return DecodeCurrent(nullptr);
}

KeptEntryDecoder::Result KeptEntryDecoder::DecodeCurrent(const char* outPath) {
  const FileHeader& header = archive_.fileHeader;
  if (header.method != kMethodStored && header.unpackVersion != kUnpackVersion29 &&
      header.unpackVersion != kUnpackVersion36) {
    return Result::kUnsupported;
  }
  intptr_t target = -1;
  if (outPath != nullptr) {
    RemoveOutput();
    target = os::CreateNewFile(outPath);
    if (target == os::kInvalid) return Result::kWriteFailed;
    StrCopyN(output_, outPath, kNameSize - 1);
  }
  const bool encrypted = (header.flags & kFileEncrypted) != 0;
  if (encrypted) {
    DeriveKey(io_.decryptor, password_, (header.flags & kFileSalt) != 0 ? header.salt : nullptr,
              header.unpackVersion >= kUnpackVersion36, header.unpackVersion < kUnpackVersion29);
  }
  io_.Start(&archive_, header, encrypted, target);
  // The header changes when the data continues in the next volume; the checks need the first.
  const FileHeader first = header;
  Result result = DecodeData(first);
  if (archive_.IsOpen()) archive_.SkipToNextBlock();
  if (target != -1 && !os::CloseFile(target) && result == Result::kDecoded) {
    result = Result::kWriteFailed;
  }
  if (result == Result::kDecoded && encrypted) passwordProven_ = true;
  return result;
}

KeptEntryDecoder::Result KeptEntryDecoder::DecodeData(const FileHeader& header) {
  const bool encrypted = (header.flags & kFileEncrypted) != 0;
  if (header.method == kMethodStored) {
    uint8_t* buffer = static_cast<uint8_t*>(Alloc(kStoredChunk));
    if (buffer == nullptr) RaiseOutOfMemory();
    uint64_t left = header.totalUnpackedSize;
    for (;;) {
      int got = io_.ReadPacked(buffer, kStoredChunk);
      if (got <= 0) break;
      // Cipher padding beyond the file's size is read and dropped.
      uint64_t take = static_cast<uint64_t>(got) < left ? static_cast<uint64_t>(got) : left;
      io_.WriteUnpacked(buffer, static_cast<size_t>(take));
      left -= take;
    }
    if (encrypted) SecureWipe(buffer, kStoredChunk);
    Free(buffer);
  } else {
    unpacker_.SetExpectedSize(header.totalUnpackedSize);
    unpacker_.Unpack(header.unpackVersion, (header.flags & kFileSolid) != 0);
    // Packed bytes the unpacker did not ask for are read all the same, so that the reader ends
    // on the entry's last part, whose header holds the file's CRC.
    uint8_t rest[4096];
    while (io_.ReadPacked(rest, sizeof(rest) - kCipherBlock) > 0) {
    }
  }
  if (io_.Cancelled()) return Result::kCancelled;
  if (io_.VolumeMissing()) return Result::kVolumeMissing;
  if (io_.WriteFailed()) return Result::kWriteFailed;
  // The file's CRC is in the header of its last part.
  if (io_.Crc() != archive_.fileHeader.dataCrc) {
    return encrypted && !passwordProven_ ? Result::kWrongPassword : Result::kDamaged;
  }
  return Result::kDecoded;
}
