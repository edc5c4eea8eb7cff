// Output names, folders, file creation under the overwrite policy, and finishing a good file.
#include "archive/BlockFormat.h"
#include "extract/ArchiveGuard.h"
#include "extract/ExtractionRun.h"
#include "host/Application.h"
#include "host/ErrorReporter.h"
#include "host/Messages.h"
#include "platform/DiskFile.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

namespace {

constexpr int kRenameStep = 123;
constexpr int kRenameLimit = 10000;

void AppendBounded(char* dst, const char* src) {
  size_t used = StrLen(dst);
  size_t room = static_cast<size_t>(kNameSize) - 1 - used;
  StrCopyN(dst + used, src, room);
  dst[kNameSize - 1] = 0;
}

void AppendBoundedW(wchar16* dst, const wchar16* src) {
  size_t used = StrLenW(dst);
  size_t i = 0;
  while (src[i] != 0 && used + i < static_cast<size_t>(kNameSize) - 1) {
    dst[used + i] = src[i];
    ++i;
  }
  dst[used + i] = 0;
}

const wchar16* WideOrNull(const wchar16* name) {
  return name != nullptr && name[0] != 0 ? name : nullptr;
}

// Applies the answer of the rename question to `name`. The new name is made relative like a
// stored name, so a typed "..\x" or absolute path cannot leave the destination either.
void ApplyRename(char* name, char* answer) {
  char safe[kNameSize];
  SafeRelativePath(answer, safe);
  if (StrLen(safe) == 0) return;
  if (NamePart(safe) == safe) {
    char* namePart = NamePart(name);
    size_t room = static_cast<size_t>(kNameSize) - 1 - static_cast<size_t>(namePart - name);
    StrCopyN(namePart, safe, room);
  } else {
    StrCopyN(name, safe, kNameSize - 1);
  }
  name[kNameSize - 1] = 0;
}

}  // namespace

void ExtractionRun::BuildOutputName(const char* name, const wchar16* nameW) {
  // Outputs are named relative to the current folder, which the application made the
  // destination. Control characters are no part of a name on Windows, and elsewhere they would
  // reach whoever lists the folder: they become '_' everywhere.
  outputName_[0] = 0;
  AppendBounded(outputName_, name);
  for (char* p = outputName_; *p != 0; ++p) {
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) *p = '_';
  }
  outputNameW_[0] = 0;
  if (nameW == nullptr || nameW[0] == 0) return;
  AppendBoundedW(outputNameW_, nameW);
  for (wchar16* p = outputNameW_; *p != 0; ++p) {
    if (*p < 0x20 || *p == 0x7F) *p = '_';
  }
}

void ExtractionRun::CreateFolderEntry(const FileHeader& header) {
  // A link where a folder is needed would lead the entries below it out of the destination.
  if (PathHasLink(outputName_, WideOrNull(outputNameW_), true)) {
    LogErrorIfRunning(GetString(kMsgCannotCreateFolder), outputName_);
    Errors().RecordCode(kExitCreate);
    return;
  }
  int result = MakeDirectory(outputName_, WideOrNull(outputNameW_), header.attributes);
  bool existed = false;
  if (result != 0) {
    existed = Exists(outputName_, WideOrNull(outputNameW_));
    if (existed && !IsDirectoryAttr(ReadAttributes(outputName_, WideOrNull(outputNameW_)))) {
      bool rejected = false;
      CreateWithPolicy(nullptr, outputName_, outputNameW_, &rejected, header.totalUnpackedSize,
                       header.dosTime, &guard_);
      if (Errors().Failure() != kExitSuccess) return;
      existed = false;
    }
    MakePath(outputName_, WideOrNull(outputNameW_), true);
    result = MakeDirectory(outputName_, WideOrNull(outputNameW_), header.attributes);
  }
  if (result == 0) {
    prevExtracted_ = true;
  } else if (existed) {
    // An existing folder counts as extracted.
    WriteAttributes(outputName_, WideOrNull(outputNameW_), header.attributes);
    prevExtracted_ = true;
  } else {
    LogErrorIfRunning(GetString(kMsgCannotCreateFolder), outputName_);
    Errors().RecordCode(kExitCreate);
  }
  if (prevExtracted_) {
    bool setTime = options_.setModificationTime;
    pendingFolders_.Add(outputName_, WideOrNull(outputNameW_), setTime ? &header.mtime : nullptr,
                       header.posixMode);
  }
}

bool ExtractionRun::CreateOutputFile(const FileHeader& header) {
  bool rejected = false;
  if (CreateWithPolicy(&output_, outputName_, outputNameW_, &rejected, header.totalUnpackedSize,
                       header.dosTime, &guard_)) {
    return true;
  }
  if (rejected || Errors().Failure() != kExitSuccess) return false;
  LogErrorIfRunning(GetString(kMsgCannotCreate), outputName_);
  Errors().RecordCode(kExitCreate);
  if (!IsAcceptableName(outputName_)) {
    LogErrorIfRunning(GetString(kMsgNameCorrected));
    ReplaceBadChars(outputName_, true);
    MakePath(outputName_, nullptr, true);
    // From here on the corrected 8-bit name is the output's only name.
    outputNameW_[0] = 0;
    if (CreateWithPolicy(&output_, outputName_, nullptr, &rejected, header.totalUnpackedSize,
                         header.dosTime, &guard_)) {
      return true;
    }
    LogErrorIfRunning(GetString(kMsgCannotCreate), outputName_);
  }
  return false;
}

void ExtractionRun::FinishOutputFile(const FileHeader& header) {
  output_.SetTime(options_.setModificationTime ? &header.mtime : nullptr, nullptr, nullptr);
  if (!output_.Close()) return;
  // By name and after the time, so that a read-only attribute does not block the time change.
  output_.SetAttributes(header.attributes);
  if (header.posixMode != 0) WritePosixMode(output_.Name(), WideOrNull(output_.WideName()), header.posixMode);
}

bool CreateWithPolicy(DiskFile* file, char* name, wchar16* nameW, bool* rejected, uint64_t size,
                      uint32_t dosTime, const ArchiveGuard* guard) {
  *rejected = false;
  bool shortNameTried = false;
  for (;;) {
    // Checked again after every rename: the output must stay inside the destination, and no
    // folder link may lead it out.
    if (PathHasLink(name, WideOrNull(nameW), false)) return false;
    if (!Exists(name, WideOrNull(nameW))) break;
    // Before the question, whose "yes" already clears the file's attributes.
    if (guard != nullptr && guard->Protects(name, WideOrNull(nameW))) return false;
    if (!shortNameTried) {
      shortNameTried = true;
      if (ResolveShortNameClash(name, WideOrNull(nameW))) continue;
    }
    char answer[kNameSize];
    StrCopy(answer, name);
    char choice = App().AskReplace(answer, size, dosTime);
    if (choice == 'Y') break;
    if (choice == 'N') {
      *rejected = true;
      return false;
    }
    if (choice == 'R') {
      ApplyRename(name, answer);
      if (nameW != nullptr) nameW[0] = 0;
      continue;
    }
    if (choice == 'C') {
      Errors().Fail(kExitUserBreak);
      return false;
    }
  }
  if (file != nullptr && file->Create(name, WideOrNull(nameW))) return true;
  ClearAttributes(name, WideOrNull(nameW));
  MakePath(name, WideOrNull(nameW), true);
  if (file != nullptr) return file->Create(name, WideOrNull(nameW));
  return RemoveFile(name, WideOrNull(nameW));
}

bool ResolveShortNameClash(const char* name, const wchar16* nameW) {
  FoundEntry found;
  if (!LookUp(name, nameW, &found)) return false;
  const char* longName = NamePart(found.name);
  if (longName[0] == 0 || found.shortName[0] == 0) return false;
  if (CompareNoCase(longName, found.shortName) == 0 ||
      CompareNoCase(NamePart(name), found.shortName) != 0) {
    return false;
  }
  char folder[kNameSize];
  CopyDirPart(name, folder);
  char temporary[kNameSize];
  bool freeName = false;
  for (int n = 0; n < kRenameLimit; n += kRenameStep) {
    Format(temporary, sizeof temporary, "%srtmp%d", folder, n);
    if (!Exists(temporary, nullptr)) {
      freeName = true;
      break;
    }
  }
  if (!freeName) return false;
  char existing[kNameSize];
  StrCopy(existing, folder);
  AppendBounded(existing, longName);
  if (!MoveFileName(existing, temporary)) return false;
  // Holding the wanted short name while the file moves back makes the system give the existing
  // file a fresh alias.
  DiskFile placeholder;
  bool placeholderMade = false;
  if (!Exists(name, nullptr)) placeholderMade = placeholder.Create(name, nullptr);
  MoveFileName(temporary, existing);
  if (placeholderMade) {
    placeholder.Close();
    RemoveFile(name, nullptr);
  }
  return true;
}
