// Reading and checking one block header: the numbered steps of ReadBlock and the parsers of the
// main, file, service and end blocks.
#include "archive/Archive.h"
#include "archive/HeaderReader.h"
#include "archive/NameDecoding.h"
#include "crypt/KeyDerivation.h"
#include "host/Application.h"
#include "host/ErrorReporter.h"
#include "archive/PasswordSource.h"
#include "platform/Strings.h"
#include "host/Messages.h"

namespace {

constexpr int64_t kEncryptedHeadersFrom = 20;  // marker plus the 13-byte main block
constexpr size_t kSaltSize = 8;
constexpr size_t kBlockHeadSize = 7;
constexpr size_t kMaxNameField = 4095;
constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;
constexpr uint32_t kUnknownSizeHigh = 0x7FFFFFFFu;
constexpr uint16_t kEntryFixedSize = 32;  // block head up to the attributes

uint16_t FinalChecksum(uint32_t crc) { return static_cast<uint16_t>(~crc & 0xFFFF); }

}  // namespace

void Archive::ReportCorruptHeader(const char* blockName, int code) {
  brokenHeader_ = true;
  Errors().RecordCode(code);
  LogErrorIfRunning(GetString(kMsgHeaderCorrupt), blockName);
}

void Archive::FailEncryptedHeader() {
  LogErrorIfRunning(GetString(kMsgEncryptedCrcFailed), file_.Name());
  Close();
  brokenHeader_ = true;
  Errors().RecordCode(kExitCrc);
}

size_t Archive::ReadBlock() {
  // A file closed by a failed encrypted header has nothing more to give.
  if (!IsOpen()) return 0;
  currentBlockPos_ = file_.Position();
  HeaderReader reader(file_);

  const bool decrypting = headersEncrypted_ && currentBlockPos_ >= archiveStart_ + kEncryptedHeadersFrom;
  if (decrypting) {
    uint8_t salt[kSaltSize];
    if (file_.Read(salt, kSaltSize) < static_cast<int>(kSaltSize)) return 0;
    const char* password = passwords_ != nullptr ? passwords_->HeaderPassword(file_.Name()) : nullptr;
    if (password == nullptr || password[0] == 0) {
      // Cancelled: the run ends here.
      if (App().GetRunState() != kRunning) {
        Close();
        stopped_ = true;
        Errors().Fail(kExitUserBreak);
        return 0;
      }
      // An empty answer derives no key: the header cannot decrypt, as with a wrong password,
      // and no key left over from another archive is tried on it.
      FailEncryptedHeader();
      return 0;
    }
    DeriveKey(headerDecryptor_, password, salt, cryptVersion_ >= 36, false);
    reader.SetDecryptor(&headerDecryptor_);
  }

  reader.Read(kBlockHeadSize);
  if (reader.dataSize == 0) {
    int64_t length = file_.Length();
    if (currentBlockPos_ > length || nextBlockPos_ > length) {
      LogErrorIfRunning(GetString(kMsgUnexpectedEnd));
      Errors().RecordCode(kExitWarning);
    }
    return 0;
  }

  const uint16_t headerCrc = reader.Get2();
  const uint8_t blockType = reader.Get1();
  const uint16_t flags = reader.Get2();
  const uint16_t headerSize = reader.Get2();
  if (headerSize < kBlockHeadSize) {
    ReportCorruptHeader("???", kExitCrc);
    return 0;
  }

  if (blockType == kBlockOldComment || (blockType == kBlockMain && (flags & kMainOldComment))) {
    reader.Read(6);
  } else {
    reader.Read(headerSize - kBlockHeadSize);
  }
  // A header that could not be read is no header: nothing of it is handed out.
  if (file_.Failed()) return 0;
  // Offsets are unsigned on disk; wrap-around is caught below as "not after the current block".
  uint64_t next = static_cast<uint64_t>(currentBlockPos_) + headerSize;

  switch (blockType) {
    case kBlockMain:
      mainHeaderCrc_ = headerCrc;
      mainFlags_ = flags;
      mainHeaderSize_ = headerSize;
      ParseMainBlock(reader);
      break;
    case kBlockFile:
    case kBlockService: {
      FileHeader& header = blockType == kBlockFile ? fileHeader_ : static_cast<FileHeader&>(subHeader_);
      header.headerCrc = headerCrc;
      header.blockType = blockType;
      header.flags = flags;
      header.headerSize = headerSize;
      ParseEntryBlock(reader, header);
      next += header.totalPackedSize;
      const bool parsedOnly = (header.flags & kFileComment) != 0;
      if (FinalChecksum(reader.Checksum(parsedOnly)) != headerCrc) {
        if (blockType == kBlockService) {
          size_t length = StrLen(header.name);
          const char kUnsure[] = "- ???";
          if (length + sizeof kUnsure <= sizeof header.name) StrCopy(header.name + length, kUnsure);
        }
        ReportCorruptHeader(OemToAnsiShared(header.name), kExitWarning);
      }
      break;
    }
    case kBlockEnd:
      endFlags_ = flags;
      ParseEndBlock(reader);
      break;
    default:
      if (flags & kFlagLongBlock) next += reader.Get4();
      break;
  }

  lastHeaderCrc_ = FinalChecksum(reader.Checksum(false));
  lastBlockType_ = blockType;

  if (decrypting) {
    next += reader.Spare() + kSaltSize;
    if (headerCrc != lastHeaderCrc_ &&
        !(blockType == kBlockEnd && (flags & kEndReservedSpace) && IsReservedSpaceEnd())) {
      FailEncryptedHeader();
      return 0;
    }
  }

  nextBlockPos_ = static_cast<int64_t>(next);
  if (nextBlockPos_ <= currentBlockPos_) {
    ReportCorruptHeader("???", kExitCrc);
    return 0;
  }
  return reader.dataSize;
}

void Archive::ParseMainBlock(HeaderReader& reader) {
  reader.Get2();  // reserved
  reader.Get4();  // reserved
  cryptVersion_ = (mainFlags_ & kMainCryptVersion) ? reader.Get1() : 0;
}

void Archive::ParseEndBlock(HeaderReader& reader) {
  if (endFlags_ & kEndDataCrc) reader.Get4();       // archive data CRC, not checked
  if (endFlags_ & kEndVolumeNumber) reader.Get2();  // volume number, not used
}

void Archive::ParseEntryBlock(HeaderReader& reader, FileHeader& header) {
  header.packedSize = reader.Get4();
  header.unpackedSize = reader.Get4();
  header.hostSystem = reader.Get1();
  header.dataCrc = reader.Get4();
  header.dosTime = reader.Get4();
  header.unpackVersion = reader.Get1();
  header.method = reader.Get1();
  header.nameLength = reader.Get2();
  header.attributes = reader.Get4();
  if (header.flags & kFileLargeSizes) {
    header.packedSizeHigh = reader.Get4();
    header.unpackedSizeHigh = reader.Get4();
  } else {
    header.packedSizeHigh = 0;
    header.unpackedSizeHigh = 0;
    if (header.unpackedSize == kUnknownSize) {
      header.unpackedSize = 0;
      header.unpackedSizeHigh = kUnknownSizeHigh;
    }
  }
  header.totalPackedSize = (static_cast<uint64_t>(header.packedSizeHigh) << 32) | header.packedSize;
  header.totalUnpackedSize =
      (static_cast<uint64_t>(header.unpackedSizeHigh) << 32) | header.unpackedSize;

  ParseEntryName(reader, header);

  if (header.blockType == kBlockService) {
    int dataSize = static_cast<int>(header.headerSize) - header.nameLength - kEntryFixedSize;
    if (header.flags & kFileSalt) dataSize -= static_cast<int>(kSaltSize);
    SubHeader& service = subHeader_;
    if (dataSize > 0) {
      service.serviceData.Resize(static_cast<size_t>(dataSize));
      reader.GetBytes(service.serviceData.Data(), static_cast<size_t>(dataSize));
    } else {
      service.serviceData.Clear();
    }
  } else {
    if (header.unpackVersion < 20 && (header.attributes & 0x10)) header.flags |= kFileDirectoryMask;
    if (header.hostSystem > 5) {
      const bool directory = (header.flags & kFileDirectoryMask) == kFileDirectoryMask;
      header.attributes = directory ? 0x10 : 0x20;
    }
  }

  // A salt belongs to a header only with its flag; nothing stale may stand in for a missing one.
  if (header.flags & kFileSalt) {
    reader.GetBytes(header.salt, kSaltSize);
  } else {
    MemFill(header.salt, 0, kSaltSize);
  }

  header.mtime.FromDosTime(header.dosTime);
  header.ctime.Clear();
  header.atime.Clear();
  header.arctime.Clear();
  if (header.flags & kFileExtendedTime) ParseExtendedTime(reader, header);
}

void Archive::ParseEntryName(HeaderReader& reader, FileHeader& header) {
  // The whole field plus room for the terminator; runs of the compact encoding index it by
  // output position, up to kNameSize.
  uint8_t field[kMaxNameField + 1];
  const size_t taken = header.nameLength < kMaxNameField ? header.nameLength : kMaxNameField;
  reader.GetBytes(field, taken);
  MemFill(field + taken, 0, sizeof field - taken);
  // The rest of an over-long name field is stepped over, so the fields after it keep their place.
  reader.Skip(header.nameLength - taken);

  StrCopyN(header.name, reinterpret_cast<const char*>(field), kNameSize - 1);
  header.name[kNameSize - 1] = 0;
  header.wideName[0] = 0;
  header.nameCut = taken < header.nameLength ||
                   StrLen(reinterpret_cast<const char*>(field)) > static_cast<size_t>(kNameSize) - 1;
  if (header.blockType != kBlockFile) return;

  if (header.flags & kFileUnicodeName) {
    const size_t length8 = StrLen(reinterpret_cast<const char*>(field));
    if (length8 == taken) {
      Utf8ToWide(reinterpret_cast<const char*>(field), header.wideName, kNameSize - 1);
      char ansi[kNameSize];
      if (ToNarrow(header.wideName, ansi, sizeof ansi)) AnsiToOem(ansi, header.name);
    } else {
      DecodeCompactName(field, field + length8 + 1, taken - (length8 + 1), header.wideName,
                        kNameSize);
    }
    // A full buffer is a name the decoder had to stop short.
    if (StrLenW(header.wideName) >= static_cast<size_t>(kNameSize) - 1) header.nameCut = true;
    if (header.wideName[0] == 0) header.flags &= static_cast<uint16_t>(~kFileUnicodeName);
  }
  UnifySeparators(header.name);
  UnifySeparatorsW(header.wideName);
}

void Archive::ParseExtendedTime(HeaderReader& reader, FileHeader& header) {
  const unsigned timeFlags = reader.Get2();
  TimeRecord* times[4] = {&header.mtime, &header.ctime, &header.atime, &header.arctime};
  for (int i = 0; i < 4; ++i) {
    const unsigned mode = timeFlags >> ((3 - i) * 4);
    if ((mode & 8) == 0) continue;
    TimeRecord& time = *times[i];
    time.FromDosTime(i == 0 ? header.dosTime : reader.Get4());
    // DOS times hold even seconds only, so the added second never carries into the minute.
    if (mode & 4) ++time.second;
    const unsigned count = mode & 3;
    uint32_t remainder = 0;
    for (unsigned j = 0; j < count; ++j) remainder |= static_cast<uint32_t>(reader.Get1()) << ((j + 3 - count) * 8);
    time.remainder = remainder;
  }
}

bool Archive::IsReservedSpaceEnd() {
  int64_t position = file_.Position();
  if (position < 7) return false;
  uint8_t tail[7];
  file_.SeekChecked(position - 7, FromStart);
  int got = file_.Read(tail, sizeof tail);
  file_.SeekChecked(position, FromStart);
  if (got != static_cast<int>(sizeof tail)) return false;
  for (uint8_t byte : tail) {
    if (byte != 0) return false;
  }
  return true;
}
