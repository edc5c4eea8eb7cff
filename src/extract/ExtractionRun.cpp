#include "extract/ExtractionRun.h"

#include "archive/Archive.h"
#include "archive/VolumeSequence.h"
#include "host/Application.h"
#include "host/ErrorReporter.h"
#include "extract/ServiceBlocks.h"
#include "platform/Crc32.h"
#include "platform/DiskFile.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "host/Messages.h"

namespace {

constexpr uint8_t kUnpackVersion29 = 29;
constexpr uint8_t kUnpackVersion36 = 36;
// Reserving the final size up front is worth it only for data that is not absurdly compressed.
constexpr uint64_t kReserveRatio = 2048;
constexpr uint64_t kReserveSizeLimit = 100000000;

bool IsKnownMethod(const FileHeader& header) {
  return header.method == kMethodStored || header.unpackVersion == kUnpackVersion29 ||
         header.unpackVersion == kUnpackVersion36;
}

uint64_t SizeOnDisk(const char* name) {
  FoundEntry entry;
  return LookUp(name, nullptr, &entry) ? entry.size : 0;
}

// True when the last component of a made-safe name refers to a folder itself ("." or ".."), or
// when nothing is left of it: such a name would write into the destination folder or its parent
// instead of creating an entry of its own.
bool IsSelfReference(const char* name) {
  const char* part = NamePart(name);
  if (part[0] == 0) return true;
  if (part[0] == '.' && part[1] == 0) return true;
  return part[0] == '.' && part[1] == '.' && part[2] == 0;
}

}  // namespace

ExtractionRun::ExtractionRun(Password& password) : unpacker(pipe), passwords(password) {
  outputName[0] = 0;
  outputNameW[0] = 0;
}

void ExtractionRun::Run(ExtractOptions& options) {
  options_ = &options;
  passwordCancelled = false;
  const char* name = nullptr;
  const wchar16* nameW = nullptr;
  options.archiveNames.Rewind();
  while (options.archiveNames.Next(&name, &nameW)) totalArchiveSize += SizeOnDisk(name);
  options.archiveNames.Rewind();
  while (options.archiveNames.Next(&name, &nameW)) {
    ExtractArchive(options, name, nameW);
    processedArchiveSize += SizeOnDisk(name);
  }
  if (extractedCount == 0) {
    if (!passwordCancelled && !wrongPassword) LogErrorIfRunning(GetString(kMsgNothingExtracted));
    Errors().RecordCode(kExitWarning);
  }
}

void ExtractionRun::ExtractArchive(ExtractOptions& options, const char* archiveName,
                                   const wchar16* archiveNameW) {
  options_ = &options;
  Archive archive(&passwords);
  const wchar16* wide = archiveNameW != nullptr && archiveNameW[0] != 0 ? archiveNameW : nullptr;
  if (!archive.OpenReporting(archiveName, wide)) {
    Errors().RecordCode(kExitOpen);
    ++unopenedArchives;
    return;
  }
  if (!archive.CheckArchive(true)) {
    if (HasExtension(archiveName, "zeb")) Errors().RecordCode(kExitWarning);
    ++unrecognisedArchives;
    return;
  }
  // A wrong password for encrypted headers closes the file during the check.
  if (!archive.IsOpen()) return;

  pipe.archiveSize = archive.Length();
  prevExtracted = false;
  signatureSeen = false;
  pipe.continuesInNextVolume = false;
  guard.Watch(&archive, archiveName, wide);
  VolumeWalk walk(archive);
  for (;;) {
    // An entry split after and not read to its end continues in the next volume.
    size_t headerSize = walk.Next(pipe.continuesInNextVolume);
    if (walk.Switched()) {
      signatureSeen = false;
      // The continuation block sets this again from its own flags when it is processed.
      pipe.continuesInNextVolume = false;
    }
    if (headerSize == 0) ++archivesWithoutEnd;
    if (!ProcessBlock(archive, headerSize) || wrongPassword) break;
  }
  pendingFolders.Finish();
  guard.Forget();
}

bool ExtractionRun::ProcessBlock(Archive& archive, size_t headerSize) {
  if (headerSize == 0) return false;
  if (archive.lastBlockType != kBlockFile) return ProcessOtherBlock(archive);
  return ProcessFileBlock(archive);
}

bool ExtractionRun::ProcessOtherBlock(Archive& archive) {
  switch (archive.lastBlockType) {
    case kBlockOldSignature:
    case kBlockSignature:
      signatureSeen = true;
      break;
    case kBlockService:
      if (StrEqual(archive.subHeader.name, "AV") == 0) signatureSeen = true;
      if (prevExtracted) {
        ApplyServiceBlock(*options_, archive, passwords.Text(), outputName,
                          outputNameW[0] != 0 ? outputNameW : nullptr);
      }
      break;
    case kBlockEnd:
      // The walk crosses into the next volume itself: an end block here ends the archive.
      return false;
    default:
      break;
  }
  archive.SkipToNextBlock();
  return true;
}

bool ExtractionRun::ProcessFileBlock(Archive& archive) {
  FileHeader& header = archive.fileHeader;
  prevExtracted = false;
  if (signatureSeen) return false;

  OemToAnsi(header.name, header.name);
  char archiveName[kNameSize];
  StrCopy(archiveName, header.name);

  bool exact = false;
  int matched = MatchesMasks(*options_, header, &exact);
  wchar16 archiveNameW[kNameSize];
  archiveNameW[0] = 0;
  if ((header.flags & kFileUnicodeName) != 0) {
    SafeRelativePathW(header.wideName, archiveNameW);
    char narrow[kNameSize];
    if (ToNarrow(archiveNameW, narrow, sizeof narrow) && IsAcceptableName(narrow)) {
      StrCopy(archiveName, narrow);
    }
  }
  SafeRelativePath(archiveName, archiveName);

  if (archive.IsVolumeLabelEntry()) {
    archive.SkipToNextBlock();
    return true;
  }
  if ((header.flags & kFileVersioned) != 0 && !exact) matched = 0;

  archive.NormalizeAttributes();
  pipe.continuesInNextVolume = (header.flags & kFileSplitAfter) != 0;
  pipe.nextVolumeMissing = false;
  archive.SeekChecked(archive.nextBlockPos - static_cast<int64_t>(header.totalPackedSize), FromStart);

  const bool splitBefore = (header.flags & kFileSplitBefore) != 0;
  bool passThrough = false;
  bool extract = false;
  bool skipSolid = false;
  bool decoded = false;
  // A continuation part is never extracted on its own: in a solid archive it is still reported,
  // as skipped, to show where the solid stream breaks.
  if (matched == 0 || splitBefore) skipSolid = archive.isSolid;
  if (matched != 0 && !splitBefore) ++matchedEntries;
  if ((matched != 0 && !splitBefore) || skipSolid) {
    if (!ReportFile(archiveName, skipSolid, options_->testOnly)) return false;

    if ((header.flags & kFileEncrypted) != 0) {
      if (!passwords.ForEntry(archiveName) && App().GetRunState() != kRunning) {
        LogError(nullptr);
        LogError(GetString(kMsgWrongPassword), archiveName);
        passwordCancelled = true;
        return false;
      }
    }

    BuildOutputName(archiveName, archiveNameW);
    extract = !skipSolid && !splitBefore;
    if (!IsKnownMethod(header)) {
      LogErrorIfRunning(GetString(kMsgUnknownMethod), archiveName);
      if (!skipSolid && !splitBefore) ++failedEntries;
      extract = false;
      Errors().RecordCode(kExitWarning);
    }
    // A cut name is another file's name, or one the user never asked for.
    if (extract && (IsSelfReference(outputName) || header.nameCut)) {
      LogErrorIfRunning(GetString(archive.IsDirectoryEntry() ? kMsgCannotCreateFolder : kMsgCannotCreate),
                        outputName);
      Errors().RecordCode(kExitCreate);
      extract = false;
    }

    if (archive.IsDirectoryEntry()) {
      if (extract && !skipSolid) {
        ++extractedCount;
        if (!options_->testOnly && dataOutput == nullptr) CreateFolderEntry(archive);
      }
      archive.SkipToNextBlock();
      return true;
    }

    DiskFile file;
    if (extract && !options_->testOnly && dataOutput == nullptr && !CreateOutputFile(archive, file)) {
      extract = false;
    }
    if (!extract && archive.isSolid) {
      // Decoded to keep the solid state going; nothing is written and no CRC is checked.
      skipSolid = true;
      passThrough = true;
      extract = true;
    }
    if (extract) {
      ExtractFileData(archive, file, archiveName, passThrough, skipSolid);
      decoded = true;
    }
    // A created file that was not finished is deleted as `file` goes.
  }

  if (pipe.nextVolumeMissing || !archive.IsOpen() || wrongPassword) return false;
  if (!decoded) archive.SkipToNextBlock();
  return true;
}

void ExtractionRun::ExtractFileData(Archive& archive, DiskFile& file, const char* archiveName,
                                    bool passThrough, bool skipSolid) {
  FileHeader& header = archive.fileHeader;
  const bool writes = !passThrough && !options_->testOnly;
  if (!skipSolid) {
    if (writes && dataOutput == nullptr && file.IsCharOrPipe()) {
      LogErrorIfRunning(GetString(kMsgOutputIsDevice), outputName);
      Errors().ReportWriteError(outputName);
    }
    ++extractedCount;
  }

  const bool encrypted = (header.flags & kFileEncrypted) != 0;
  pipe.readSoFar = 0;
  pipe.writtenSoFar = 0;
  pipe.outputCrc = 0xFFFFFFFFu;
  pipe.packedCrc = 0xFFFFFFFFu;
  pipe.toMemory = false;
  pipe.serviceHeader = nullptr;
  pipe.SetDecryption(encrypted ? header.unpackVersion : 0, passwords.Text(),
                     encrypted && (header.flags & kFileSalt) != 0 ? header.salt : nullptr,
                     header.unpackVersion >= kUnpackVersion36);
  pipe.SetPackedSize(static_cast<int64_t>(header.totalPackedSize));
  pipe.source = &archive;
  pipe.target = !writes ? nullptr : dataOutput != nullptr ? dataOutput : &file;
  pipe.SetTestMode(!writes);
  pipe.SetSkipCrc(skipSolid);

  bool reserved = false;
  if (writes && dataOutput == nullptr && !archive.brokenHeader &&
      header.totalPackedSize * kReserveRatio > header.totalUnpackedSize &&
      (header.totalUnpackedSize < kReserveSizeLimit ||
       static_cast<uint64_t>(archive.Length()) > header.totalPackedSize)) {
    file.Reserve(static_cast<int64_t>(header.totalUnpackedSize));
    reserved = true;
  }

  if ((header.flags & kFileSplitBefore) == 0) {
    if (header.method == kMethodStored) {
      pipe.CopyStored(header.totalUnpackedSize);
    } else {
      unpacker.SetExpectedSize(header.totalUnpackedSize);
      unpacker.Unpack(header.unpackVersion, (header.flags & kFileSolid) != 0);
    }
  }
  if (archive.IsOpen()) archive.SkipToNextBlock();

  bool broken = false;
  if (!skipSolid && ~pipe.outputCrc != header.dataCrc) {
    broken = true;
    ++failedEntries;
    if (pipe.nextVolumeMissing) ++cutShortEntries;
    Errors().RecordCode(kExitCrc);
    // Until one encrypted entry has passed its check, a failing one most likely means a wrong
    // password: every further entry would fail the same way, each with an error of its own. A
    // part lost with a missing volume says nothing about the password, and neither does an entry
    // decoded without one (an empty answer skips that entry; the next one asks again).
    if (encrypted && !passwordProven && !pipe.nextVolumeMissing && passwords.Text()[0] != 0) {
      wrongPassword = true;
      LogErrorIfRunning(GetString(kMsgWrongPassword), archiveName);
    } else {
      LogErrorIfRunning(GetString(encrypted ? kMsgEncryptedCrcFailed : kMsgCrcFailed), archiveName);
    }
  } else if (!skipSolid && encrypted) {
    passwordProven = true;
  }
  if (writes && !broken && dataOutput == nullptr) {
    // Data shorter than the reserved size must not leave a zero-filled tail behind.
    if (reserved && static_cast<uint64_t>(pipe.writtenSoFar) != header.totalUnpackedSize) file.SetEnd();
    FinishOutputFile(archive, file);
    prevExtracted = true;
  }
}

ExtractionSummary RunExtraction(const char* archivePath, const ExtractionRequest& request) {
  return RunExtraction(&archivePath, 1, request);
}

ExtractionSummary RunExtraction(const char* const* archivePaths, size_t archiveCount,
                                const ExtractionRequest& request) {
  InitCrc32Table();
  Errors().Reset();
  ExtractOptions options;
  for (size_t i = 0; i < request.patternCount; ++i) options.fileMasks.Add(request.patterns[i]);
  if (request.patternCount == 0) options.fileMasks.Add("*");
  for (size_t i = 0; i < archiveCount; ++i) options.archiveNames.Add(archivePaths[i]);
  options.restoreSecurity = true;
  options.setModificationTime = true;
  options.testOnly = request.testOnly;

  Password ownPassword;
  ExtractionRun run(request.password != nullptr ? *request.password : ownPassword);
  run.dataOutput = request.dataOutput;
  run.Run(options);
  ExtractionSummary summary;
  summary.extractedCount = run.extractedCount;
  summary.unopenedArchives = run.unopenedArchives;
  summary.unrecognisedArchives = run.unrecognisedArchives;
  summary.archivesWithoutEnd = run.archivesWithoutEnd;
  summary.failedEntries = run.failedEntries;
  summary.cutShortEntries = run.cutShortEntries;
  summary.matchedEntries = run.matchedEntries;
  summary.wrongPassword = run.wrongPassword;
  return summary;
}
