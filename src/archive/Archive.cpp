// Opening an archive, finding it inside its file, and walking its blocks.
#include "archive/Archive.h"

#include "archive/MarkerSearch.h"
#include "host/ErrorReporter.h"
#include "host/KeepResponsive.h"
#include "host/Messages.h"
#include "platform/Strings.h"

namespace {

constexpr int kBlocksPerResponsiveCheck = 128;
constexpr uint8_t kCryptVersionLimit = 36;

}  // namespace

Archive::Archive(PasswordSource* passwordSource) : passwords_(passwordSource) {}

Archive::~Archive() = default;

bool Archive::OpenFile(const char* name8, const wchar16* name16) {
  return file_.OpenReporting(name8, name16);
}

bool Archive::Open(const char* name8, const wchar16* name16) {
  if (!OpenFile(name8, name16)) return false;
  if (!CheckArchive(false)) {
    LogErrorIfRunning(GetString(kMsgBadArchive));
    Close();
    return false;
  }
  return true;
}

bool Archive::CheckArchive(bool enableBroken) {
  headersEncrypted_ = false;
  uint8_t head[kMarkerSize];
  if (file_.Read(head, kMarkerSize) < static_cast<int>(kMarkerSize)) return false;

  uint8_t marker[kMarkerSize];
  GetArchiveMarker(marker);
  archiveStart_ = 0;
  if (MemEqual(head, marker, kMarkerSize) != 0) {
    // Not at the start: the file is a module carrying its archive after its own image.
    uint8_t* window = static_cast<uint8_t*>(Alloc(kMarkerSearchBuffer));
    if (window == nullptr) RaiseOutOfMemory();
    const int64_t searchFrom = file_.Position();
    int got = file_.Read(window, static_cast<int>(kMarkerSearchWindow));
    int64_t found = got > 0 ? FindArchiveMarker(window, static_cast<size_t>(got)) : -1;
    Free(window);
    if (found < 0) return false;
    archiveStart_ = static_cast<uint32_t>(searchFrom + found);
    file_.SeekChecked(archiveStart_, FromStart);
    if (file_.Read(head, kMarkerSize) < static_cast<int>(kMarkerSize)) return false;
  }

  // A first block that is not a main block is as wrong as a main block with a bad checksum.
  if (ReadBlock() == 0) return false;
  const bool mainBlockRead = lastBlockType_ == kBlockMain;
  SkipToNextBlock();
  if (!mainBlockRead || lastHeaderCrc_ != mainHeaderCrc_) {
    LogErrorIfRunning(GetString(kMsgArchiveHeaderCorrupt));
    if (!enableBroken) return false;
  }

  isVolume_ = (mainFlags_ & kMainVolume) != 0;
  isSolid_ = (mainFlags_ & kMainSolid) != 0;
  hasComment_ = (mainFlags_ & kMainOldComment) != 0;
  headersEncrypted_ = (mainFlags_ & kMainEncryptedHeaders) != 0;

  if (cryptVersion_ > kCryptVersionLimit) {
    Errors().RecordCode(kExitWarning);
    return false;
  }

  // A comment stored as a service block comes before the first file; look for it now, so the
  // caller knows whether there is a comment before reading any entry.
  const int64_t savedCurrent = currentBlockPos_;
  const int64_t savedNext = nextBlockPos_;
  SavedPosition saved(file_);
  while (ReadBlock() != 0 && lastBlockType_ == kBlockService) {
    if (StrEqual(subHeader_.name, "CMT") == 0) hasComment_ = true;
    SkipToNextBlock();
  }
  currentBlockPos_ = savedCurrent;
  nextBlockPos_ = savedNext;
  saved.Restore();
  // A file that could not be read to the first entry is not checked.
  return !file_.Failed();
}

bool Archive::OpenUnreported(const char* name8, const wchar16* name16) {
  return file_.Open(name8, name16, false, false);
}

bool Archive::ReopenAsVolume() {
  if (CheckArchive(true)) return true;
  LogErrorIfRunning(GetString(kMsgBadArchive));
  stopped_ = true;
  Errors().Fail(kExitFatal);
  return false;
}

size_t Archive::FindBlock(uint8_t type) {
  for (int count = 1;; ++count) {
    size_t size = ReadBlock();
    if (count % kBlocksPerResponsiveCheck == 0 && !KeepResponsive()) return 0;
    if (size == 0) return 0;
    if (lastBlockType_ == kBlockEnd && type != kBlockEnd) return 0;
    if (lastBlockType_ == type) return size;
    SkipToNextBlock();
  }
}

size_t Archive::FindService(const char* serviceName) {
  for (;;) {
    size_t size = ReadBlock();
    if (size == 0 || lastBlockType_ == kBlockEnd) return 0;
    if (lastBlockType_ == kBlockService && StrEqual(subHeader_.name, serviceName) == 0) return size;
    SkipToNextBlock();
  }
}

bool Archive::FindComment() {
  if (!hasComment_) return false;
  if ((mainFlags_ & kMainOldComment) != 0) {
    // The old-style comment block is read for its checks only.
    file_.Seek(static_cast<int64_t>(archiveStart_) + 20, FromStart);
    ReadBlock();
    return false;
  }
  file_.Seek(static_cast<int64_t>(archiveStart_) + 7 + mainHeaderSize_, FromStart);
  return FindService("CMT") != 0;
}

bool Archive::IsVolumeLabelEntry() const {
  return fileHeader_.hostSystem <= 2 && (fileHeader_.attributes & 0x08) != 0;
}

void Archive::NormalizeAttributes() {
  // A mode is never taken for DOS attributes (its bits would mean hidden, system, ...); POSIX
  // systems restore it from here, others give the entry plain attributes.
  fileHeader_.posixMode = fileHeader_.hostSystem == kHostUnix ? fileHeader_.attributes : 0;
  if (fileHeader_.hostSystem <= 2) return;
  fileHeader_.attributes = IsDirectoryEntry() ? 0x10 : 0x20;
}
