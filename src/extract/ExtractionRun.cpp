#include "extract/ExtractionRun.h"

#include "archive/Archive.h"
#include "archive/EntryReader.h"
#include "extract/FileWriter.h"
#include "extract/ServiceBlocks.h"
#include "host/Application.h"
#include "host/ErrorReporter.h"
#include "host/Messages.h"
#include "platform/Crc32.h"
#include "platform/DiskFile.h"
#include "platform/FailureHook.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

namespace {

// Reserving the final size up front is worth it only for data that is not absurdly compressed.
constexpr uint64_t kReserveRatio = 2048;
constexpr uint64_t kReserveSizeLimit = 100000000;

// True when the last component of a made-safe name refers to a folder itself ("." or ".."), or
// when nothing is left of it: such a name would write into the destination folder or its parent
// instead of creating an entry of its own.
// A failure ended the run: the run stops where it stands, without a word more, and leaves the
// end of the process to its caller.
bool Failed() { return Errors().Failure() != kExitSuccess; }

bool IsSelfReference(const char* name) {
  const char* part = NamePart(name);
  if (part[0] == 0) return true;
  if (part[0] == '.' && part[1] == 0) return true;
  return part[0] == '.' && part[1] == '.' && part[2] == 0;
}

}  // namespace

ExtractionRun::ExtractionRun(Password& password, const ExtractionRequest& request)
    : pipe_(control_), unpacker_(pipe_), passwords_(password),
      dataOutput_(request.dataOutput),
      writer_(request.dataOutput == nullptr ? request.fileWriter : nullptr) {
  outputName_[0] = 0;
  outputNameW_[0] = 0;
  for (size_t i = 0; i < request.patternCount; ++i) options_.fileMasks.Add(request.patterns[i]);
  if (request.patternCount == 0) options_.fileMasks.Add("*");
  options_.restoreSecurity = true;
  options_.setModificationTime = true;
  options_.testOnly = request.testOnly;
}

const ExtractionSummary& ExtractionRun::Run(const char* const* archivePaths, size_t archiveCount) {
  InitCrc32Table();
  Errors().Reset();
  summary_ = ExtractionSummary();
  passwordCancelled_ = false;
  for (size_t i = 0; i < archiveCount && !Failed(); ++i) ExtractArchive(archivePaths[i], nullptr);
  summary_.failure = Errors().Failure();
  if (summary_.extractedCount == 0) {
    if (!passwordCancelled_ && !summary_.wrongPassword) LogErrorIfRunning(GetString(kMsgNothingExtracted));
    Errors().RecordCode(kExitWarning);
  }
  return summary_;
}

void ExtractionRun::ExtractArchive(const char* archiveName, const wchar16* archiveNameW) {
  Archive archive(&passwords_);
  const wchar16* wide = archiveNameW != nullptr && archiveNameW[0] != 0 ? archiveNameW : nullptr;
  if (!archive.OpenFile(archiveName, wide)) {
    Errors().RecordCode(kExitOpen);
    ++summary_.unopenedArchives;
    return;
  }
  if (!archive.CheckArchive(true)) {
    if (HasExtension(archiveName, "zeb")) Errors().RecordCode(kExitWarning);
    ++summary_.unrecognisedArchives;
    return;
  }
  // A wrong password for encrypted headers closes the file during the check.
  if (!archive.IsOpen()) return;

  EntryReader reader(archive);
  control_.ShowProgressOf(&reader);
  prevExtracted_ = false;
  signatureSeen_ = false;
  guard_.Watch(&archive, archiveName, wide);
  for (;;) {
    const size_t headerSize = reader.Next();
    if (reader.Switched()) signatureSeen_ = false;
    if (headerSize == 0) ++summary_.archivesWithoutEnd;
    const bool goOn = ProcessBlock(archive, reader, headerSize);
    if (Failed()) return;
    if (!goOn || summary_.wrongPassword) break;
  }
  control_.ShowProgressOf(nullptr);
  pendingFolders_.Finish();
  guard_.Forget();
}

bool ExtractionRun::ProcessBlock(Archive& archive, EntryReader& reader, size_t headerSize) {
  if (headerSize == 0) return false;
  if (archive.BlockType() != kBlockFile) return ProcessOtherBlock(archive);
  return ProcessFileBlock(archive, reader);
}

bool ExtractionRun::ProcessOtherBlock(Archive& archive) {
  switch (archive.BlockType()) {
    case kBlockOldSignature:
    case kBlockSignature:
      signatureSeen_ = true;
      break;
    case kBlockService:
      if (StrEqual(archive.ServiceBlock().name, "AV") == 0) signatureSeen_ = true;
      if (prevExtracted_) {
        ApplyServiceBlock(options_, archive, passwords_.Text(), outputName_,
                          outputNameW_[0] != 0 ? outputNameW_ : nullptr);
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

bool ExtractionRun::ProcessFileBlock(Archive& archive, EntryReader& reader) {
  FileHeader& header = archive.FileBlock();
  prevExtracted_ = false;
  if (signatureSeen_) return false;

  OemToAnsi(header.name, header.name);
  char archiveName[kNameSize];
  StrCopy(archiveName, header.name);

  bool exact = false;
  int matched = MatchesMasks(options_, header, &exact);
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

  const bool splitBefore = (header.flags & kFileSplitBefore) != 0;
  bool passThrough = false;
  bool extract = false;
  bool skipSolid = false;
  bool decoded = false;
  // A continuation part is never extracted on its own: in a solid archive it is still reported,
  // as skipped, to show where the solid stream breaks.
  if (matched == 0 || splitBefore) skipSolid = archive.IsSolid();
  if (matched != 0 && !splitBefore) ++summary_.matchedEntries;
  if ((matched != 0 && !splitBefore) || skipSolid) {
    if (!ReportFile(archiveName, skipSolid, options_.testOnly)) return false;

    if ((header.flags & kFileEncrypted) != 0) {
      const bool known = passwords_.ForEntry(archiveName);
      if (Failed()) return false;
      if (!known && App().GetRunState() != kRunning) {
        LogError(nullptr);
        LogError(GetString(kMsgWrongPassword), archiveName);
        passwordCancelled_ = true;
        return false;
      }
    }

    BuildOutputName(archiveName, archiveNameW);
    extract = !skipSolid && !splitBefore;
    if (!EntryReader::CanUnpack(header)) {
      LogErrorIfRunning(GetString(kMsgUnknownMethod), archiveName);
      if (!skipSolid && !splitBefore) ++summary_.failedEntries;
      extract = false;
      Errors().RecordCode(kExitWarning);
    }
    // A cut name is another file's name, or one the user never asked for.
    if (extract && (IsSelfReference(outputName_) || header.nameCut)) {
      LogErrorIfRunning(GetString(archive.IsDirectoryEntry() ? kMsgCannotCreateFolder : kMsgCannotCreate),
                        outputName_);
      Errors().RecordCode(kExitCreate);
      extract = false;
    }

    if (archive.IsDirectoryEntry()) {
      if (extract && !skipSolid) {
        ++summary_.extractedCount;
        if (!options_.testOnly && dataOutput_ == nullptr) CreateFolderEntry(header);
      }
      archive.SkipToNextBlock();
      return true;
    }

    if (extract && !options_.testOnly && dataOutput_ == nullptr && !CreateOutputFile(header)) {
      extract = false;
    }
    if (!extract && archive.IsSolid()) {
      // Decoded to keep the solid state going; nothing is written and no CRC is checked.
      skipSolid = true;
      passThrough = true;
      extract = true;
    }
    if (extract) {
      ExtractFileData(archive, reader, archiveName, passThrough, skipSolid);
      // The file being written stays as it is, unfinished, for the end of the process.
      if (Failed()) return false;
      decoded = true;
    }
    // A created file that was not finished fails its check: it does not stay.
    if (output_.IsOpen()) output_.Delete();
  }

  if (reader.VolumeMissing() || !archive.IsOpen() || summary_.wrongPassword) return false;
  if (!decoded) archive.SkipToNextBlock();
  return true;
}

void ExtractionRun::ExtractFileData(Archive& archive, EntryReader& reader, const char* archiveName,
                                    bool passThrough, bool skipSolid) {
  // The header of the entry's first part; the data may end in a later part, whose header holds
  // the file's CRC.
  const FileHeader& header = archive.FileBlock();
  const bool writes = !passThrough && !options_.testOnly;
  if (!skipSolid) {
    if (writes && dataOutput_ == nullptr && output_.IsCharOrPipe()) {
      LogErrorIfRunning(GetString(kMsgOutputIsDevice), outputName_);
      Failures().WriteFailed(outputName_);
      return;
    }
    ++summary_.extractedCount;
  }

  const bool encrypted = (header.flags & kFileEncrypted) != 0;
  const uint64_t unpackedSize = header.totalUnpackedSize;
  reader.OpenData(passwords_.Text());
  FileWriter* writer = writes && writer_ != nullptr && writer_->Takes(unpackedSize) ? writer_ : nullptr;
  pipe_.WriteThrough(writer);
  pipe_.Start(reader, !writes ? nullptr : dataOutput_ != nullptr ? dataOutput_ : &output_, !skipSolid);

  bool reserved = false;
  if (writes && dataOutput_ == nullptr && !archive.BrokenHeader() &&
      header.totalPackedSize * kReserveRatio > unpackedSize &&
      (unpackedSize < kReserveSizeLimit || static_cast<uint64_t>(archive.Length()) > header.totalPackedSize)) {
    output_.Reserve(static_cast<int64_t>(unpackedSize));
    reserved = true;
  }

  if ((header.flags & kFileSplitBefore) == 0) {
    if (header.method == kMethodStored) {
      pipe_.CopyStored(unpackedSize, reader.Decrypting());
    } else {
      unpacker_.SetExpectedSize(unpackedSize);
      unpacker_.Unpack(header.unpackVersion, (header.flags & kFileSolid) != 0);
    }
  }
  // Every byte in the file before it is checked, finished or deleted.
  bool flushed = true;
  if (writer != nullptr && !Failed()) {
    flushed = writer->Flush(output_);
    // The decoder was done before the disk: a break that came while the writer was still at it
    // is taken, as it is after the last write of a file written directly.
    if (flushed) control_.AfterWrite();
  }
  if (Failed()) {
    // Nothing more reaches the unfinished file, which the end of the process removes.
    if (writer != nullptr) writer->Abandon();
    return;
  }
  if (archive.IsOpen()) archive.SkipToNextBlock();

  bool broken = false;
  if (!skipSolid && pipe_.Crc() != reader.Part().dataCrc) {
    broken = true;
    ++summary_.failedEntries;
    if (reader.VolumeMissing()) ++summary_.cutShortEntries;
    Errors().RecordCode(kExitCrc);
    // Until one encrypted entry has passed its check, a failing one most likely means a wrong
    // password: every further entry would fail the same way, each with an error of its own. A
    // part lost with a missing volume says nothing about the password, and neither does an entry
    // decoded without one (an empty answer skips that entry; the next one asks again).
    if (encrypted && !passwordProven_ && !reader.VolumeMissing() && passwords_.Text()[0] != 0) {
      summary_.wrongPassword = true;
      LogErrorIfRunning(GetString(kMsgWrongPassword), archiveName);
    } else {
      LogErrorIfRunning(GetString(encrypted ? kMsgEncryptedCrcFailed : kMsgCrcFailed), archiveName);
    }
  } else if (!skipSolid && encrypted) {
    passwordProven_ = true;
  }
  if (writes && !broken && flushed && dataOutput_ == nullptr) {
    // Data shorter than the reserved size must not leave a zero-filled tail behind.
    if (reserved && pipe_.Written() != unpackedSize) output_.SetEnd();
    FinishOutputFile(reader.Part());
    prevExtracted_ = true;
  }
}

ExtractionSummary RunExtraction(const char* archivePath, const ExtractionRequest& request) {
  return RunExtraction(&archivePath, 1, request);
}

ExtractionSummary RunExtraction(const char* const* archivePaths, size_t archiveCount,
                                const ExtractionRequest& request) {
  Password ownPassword;
  ExtractionRun run(request.password != nullptr ? *request.password : ownPassword, request);
  return run.Run(archivePaths, archiveCount);
}
