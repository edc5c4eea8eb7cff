#include "archive/EntryReader.h"

#include "archive/VolumeSequence.h"
#include "crypt/KeyDerivation.h"
#include "host/ErrorReporter.h"
#include "host/Messages.h"
#include "platform/Crc32.h"
#include "unpack/UnpackEngine.h"

namespace {

constexpr int kCipherBlock = 16;

int RoundUpToCipherBlock(int count) { return (count + kCipherBlock - 1) & ~(kCipherBlock - 1); }

}  // namespace

EntryReader::EntryReader(Archive& archive) : archive_(archive), part_(&archive.FileBlock()) {}

bool EntryReader::CanUnpack(const FileHeader& header) {
  return header.method == kMethodStored || UnpackEngine::Supports(header.unpackVersion);
}

uint64_t EntryReader::VolumeSize() {
  if (volumeSize_ == 0) volumeSize_ = static_cast<uint64_t>(archive_.Length());
  return volumeSize_;
}

size_t EntryReader::Next() {
  switched_ = false;
  for (;;) {
    const size_t size = archive_.ReadBlock();
    // A block that could not be read ends nothing but the reading.
    if (size == 0 && archive_.Failed()) return 0;
    const bool volumeEnds = size == 0 ? continues_
                                      : archive_.BlockType() == kBlockEnd &&
                                            (archive_.EndFlags() & kEndNextVolume) != 0;
    if (!volumeEnds) {
      // A file block's data is not read unless the client asks for it: until then the walk
      // crosses into the next volume after an entry split there.
      if (size != 0 && archive_.BlockType() == kBlockFile) {
        continues_ = (archive_.FileBlock().flags & kFileSplitAfter) != 0;
      }
      return size;
    }
    if (!SwitchToNextVolume(archive_)) {
      Errors().RecordCode(kExitWarning);
      return 0;
    }
    switched_ = true;
    continues_ = false;
    volumeSize_ = 0;
    // The switch has read the new volume's first block (or the continuation): read it again.
    archive_.Seek(archive_.BlockStart());
  }
}

void EntryReader::OpenData(const char* password) {
  if (archive_.BlockType() == kBlockService) {
    part_ = &archive_.ServiceBlock();
  } else {
    part_ = &archive_.FileBlock();
  }
  const FileHeader& header = *part_;
  packedLeft_ = header.totalPackedSize;
  continues_ = (header.flags & kFileSplitAfter) != 0;
  readInPart_ = 0;
  partCrc_ = 0xFFFFFFFFu;
  volumeMissing_ = false;
  decrypting_ = (header.flags & kFileEncrypted) != 0 && password != nullptr && password[0] != 0;
  // Versions before 29 used ciphers this engine does not carry: nothing is derived for them,
  // and the entry's CRC check reports the result.
  if (decrypting_) {
    DeriveKey(decryptor_, password, (header.flags & kFileSalt) != 0 ? header.salt : nullptr,
              header.unpackVersion >= 36, header.unpackVersion < 29);
  }
  archive_.Seek(archive_.NextBlockStart() - static_cast<int64_t>(header.totalPackedSize));
}

int EntryReader::ReadPacked(uint8_t* buffer, int count) {
  int total = 0;
  uint8_t* p = buffer;
  while (count > 0) {
    const int n = packedLeft_ < static_cast<uint64_t>(count) ? static_cast<int>(packedLeft_) : count;
    if (!archive_.IsOpen()) return -1;
    const int r = n > 0 ? archive_.ReadData(p, n) : 0;
    if (r < 0) return -1;
    if ((Part().flags & kFileSplitAfter) != 0) partCrc_ = Crc32(partCrc_, p, static_cast<size_t>(r));
    readInPart_ += static_cast<uint64_t>(r);
    total += r;
    p += r;
    count -= r;
    packedLeft_ -= static_cast<uint64_t>(r);
    if (packedLeft_ == 0 && continues_) {
      if (!ContinueInNextVolume()) {
        volumeMissing_ = true;
        return -1;
      }
      continue;
    }
    break;
  }
  if (decrypting_ && total > 0) decryptor_.DecryptCbc(buffer, RoundUpToCipherBlock(total));
  return total;
}

bool EntryReader::ContinueInNextVolume() {
  // The part read so far carries a CRC of its packed bytes: a damaged part is named here, even
  // though the entry's own CRC decides whether the file is kept.
  const FileHeader& part = Part();
  if (part.unpackVersion >= 20 && part.dataCrc != 0xFFFFFFFFu && ~part.dataCrc != partCrc_) {
    LogErrorIfRunning(GetString(kMsgPackedCrcFailed), part.name);
  }
  VolumeContinuation next;
  if (!SwitchToNextVolume(archive_, &next)) return false;
  if (next.endedByEndBlock) {
    continues_ = false;
  } else if (!next.continues) {
    // The next volume does not continue the entry: its data ends here and the entry's CRC
    // check reports the loss, rather than reading whatever block follows as its data.
    continues_ = false;
    packedLeft_ = 0;
  } else {
    continues_ = next.splitAfter;
    packedLeft_ = static_cast<uint64_t>(next.packedSize);
  }
  volumeSize_ = 0;
  readInPart_ = 0;
  partCrc_ = 0xFFFFFFFFu;
  return true;
}
