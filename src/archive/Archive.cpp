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

Archive::Archive(PasswordSource* passwordSource) : passwords(passwordSource) {}

Archive::~Archive() = default;

bool Archive::Open(const char* name8, const wchar16* name16) {
  if (!OpenReporting(name8, name16)) return false;
  if (!CheckArchive(false)) {
    LogErrorIfRunning(GetString(kMsgBadArchive));
    Close();
    return false;
  }
  return true;
}

bool Archive::CheckArchive(bool enableBroken) {
  headersEncrypted = false;
  uint8_t head[kMarkerSize];
  if (Read(head, kMarkerSize) < static_cast<int>(kMarkerSize)) return false;

  uint8_t marker[kMarkerSize];
  GetArchiveMarker(marker);
  archiveStart = 0;
  if (MemEqual(head, marker, kMarkerSize) != 0) {
    // Not at the start: the file is a module carrying its archive after its own image.
    uint8_t* window = static_cast<uint8_t*>(Alloc(kMarkerSearchBuffer));
    if (window == nullptr) RaiseOutOfMemory();
    const int64_t searchFrom = Position();
    int got = Read(window, static_cast<int>(kMarkerSearchWindow));
    int64_t found = got > 0 ? FindArchiveMarker(window, static_cast<size_t>(got)) : -1;
    Free(window);
    if (found < 0) return false;
    archiveStart = static_cast<uint32_t>(searchFrom + found);
    SeekChecked(archiveStart, FromStart);
    if (Read(head, kMarkerSize) < static_cast<int>(kMarkerSize)) return false;
  }

  // A first block that is not a main block is as wrong as a main block with a bad checksum.
  if (ReadBlock() == 0) return false;
  const bool mainBlockRead = lastBlockType == kBlockMain;
  SkipToNextBlock();
  if (!mainBlockRead || lastHeaderCrc != mainHeaderCrc) {
    LogErrorIfRunning(GetString(kMsgArchiveHeaderCorrupt));
    if (!enableBroken) return false;
  }

  isVolume = (mainFlags & kMainVolume) != 0;
  isSolid = (mainFlags & kMainSolid) != 0;
  hasComment = (mainFlags & kMainOldComment) != 0;
  headersEncrypted = (mainFlags & kMainEncryptedHeaders) != 0;

  if (cryptVersion > kCryptVersionLimit) {
    Errors().RecordCode(kExitWarning);
    return false;
  }

  // A comment stored as a service block comes before the first file; look for it now, so the
  // caller knows whether there is a comment before reading any entry.
  const int64_t savedCurrent = currentBlockPos;
  const int64_t savedNext = nextBlockPos;
  SavedPosition saved(*this);
  while (ReadBlock() != 0 && lastBlockType == kBlockService) {
    if (StrEqual(subHeader.name, "CMT") == 0) hasComment = true;
    SkipToNextBlock();
  }
  currentBlockPos = savedCurrent;
  nextBlockPos = savedNext;
  saved.Restore();
  return true;
}

void Archive::ReopenAsVolume() {
  if (!CheckArchive(true)) {
    LogErrorIfRunning(GetString(kMsgBadArchive));
    Errors().FailAndExit(kExitFatal);
  }
}

void Archive::SkipToNextBlock() { SeekChecked(nextBlockPos, FromStart); }

size_t Archive::FindBlock(uint8_t type) {
  for (int count = 1;; ++count) {
    size_t size = ReadBlock();
    if (count % kBlocksPerResponsiveCheck == 0) KeepResponsive();
    if (size == 0) return 0;
    if (lastBlockType == kBlockEnd && type != kBlockEnd) return 0;
    if (lastBlockType == type) return size;
    SkipToNextBlock();
  }
}

size_t Archive::FindService(const char* serviceName) {
  for (;;) {
    size_t size = ReadBlock();
    if (size == 0 || lastBlockType == kBlockEnd) return 0;
    if (lastBlockType == kBlockService && StrEqual(subHeader.name, serviceName) == 0) return size;
    SkipToNextBlock();
  }
}

bool Archive::FindComment() {
  if (!hasComment) return false;
  if ((mainFlags & kMainOldComment) != 0) {
    // The old-style comment block is read for its checks only.
    Seek(static_cast<int64_t>(archiveStart) + 20, FromStart);
    ReadBlock();
    return false;
  }
  Seek(static_cast<int64_t>(archiveStart) + 7 + mainHeaderSize, FromStart);
  return FindService("CMT") != 0;
}

bool Archive::IsVolumeLabelEntry() const {
  return fileHeader.hostSystem <= 2 && (fileHeader.attributes & 0x08) != 0;
}

void Archive::NormalizeAttributes() {
  // A mode is never taken for DOS attributes (its bits would mean hidden, system, ...); POSIX
  // systems restore it from here, others give the entry plain attributes.
  fileHeader.posixMode = fileHeader.hostSystem == kHostUnix ? fileHeader.attributes : 0;
  if (fileHeader.hostSystem <= 2) return;
  fileHeader.attributes = IsDirectoryEntry() ? 0x10 : 0x20;
}
