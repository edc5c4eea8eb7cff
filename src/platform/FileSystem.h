// File-system operations other than reading and writing an open file.
// Every operation taking a name pair uses the 16-bit name when it is non-empty, the 8-bit name
// otherwise.
#pragma once

#include "platform/TimeRecord.h"
#include "platform/Types.h"

constexpr uint32_t kNoAttributes = 0xFFFFFFFFu;
constexpr uint32_t kAttrReadOnly = 0x01;
constexpr uint32_t kAttrDirectory = 0x10;

struct FoundEntry {
  char name[kNameSize];
  wchar16 wideName[kNameSize];  // emptied when plain ASCII
  uint64_t size;
  uint32_t attributes;
  // The entry's type and permission bits as POSIX systems keep them (st_mode); 0 on systems
  // without them.
  uint32_t posixMode;
  // The entry's own name holds a backslash, which everywhere else in this system separates folders
  // (only POSIX names can).
  bool backslashInName;
  uint32_t dosTime;
  bool isDirectory;
  TimeRecord mtime, ctime, atime;
  char shortName[kNameSize];
  FileTime rawCreation, rawAccess, rawWrite;
  bool error;  // the last search failed for a reason other than a missing entry
};

struct FileIdentity {
  uint64_t device;
  uint64_t index;
  bool operator==(const FileIdentity& other) const {
    return device == other.device && index == other.index;
  }
};

class DirectoryScan {
 public:
  DirectoryScan();
  ~DirectoryScan();
  DirectoryScan(const DirectoryScan&) = delete;
  DirectoryScan& operator=(const DirectoryScan&) = delete;

  void SetPattern(const char* pattern8);
  // Sets the 16-bit pattern used before SetPattern (SetPattern does not replace it).
  void SetWidePattern(const wchar16* pattern16);
  bool Next(FoundEntry* entry);

 private:
  char pattern_[kNameSize];
  wchar16 widePattern_[kNameSize];
  bool firstCall_;
  intptr_t handle_;  // backend search state; -1 when none
  // The wide pattern was made from an earlier SetPattern, not given by SetWidePattern: a new
  // 8-bit pattern replaces it, so a reused scan never searches its old pattern.
  bool wideDerived_;
};

bool LookUp(const char* name8, const wchar16* name16, FoundEntry* entry);
// For the type bits of a POSIX mode (FoundEntry::posixMode, st_mode) that are neither a plain
// file, a folder nor a link: "a FIFO", "a device" or "a socket", for messages. Null otherwise.
const char* SpecialFileKind(uint32_t posixMode);
// 0 created, 2 a folder on the way is missing, 1 other failure.
int MakeDirectory(const char* name8, const wchar16* name16, uint32_t attributes);
void MakePath(const char* path8, const wchar16* path16, bool skipLast);
void SetTimesByName(const char* name8, const TimeRecord* mtime, const TimeRecord* ctime,
                    const TimeRecord* atime);
bool Exists(const char* name8, const wchar16* name16);
// True when a folder on the way to `name` is a symbolic link or reparse point, or, with
// `lastToo`, the name itself is one. Paths through such an entry may lead anywhere on the system.
bool PathHasLink(const char* name8, const wchar16* name16, bool lastToo);
bool IsLink(const char* name8, const wchar16* name16);
inline bool IsDirectoryAttr(uint32_t a) { return a != kNoAttributes && (a & kAttrDirectory) != 0; }
uint32_t ReadAttributes(const char* name8, const wchar16* name16);
bool WriteAttributes(const char* name8, const wchar16* name16, uint32_t attributes);
// Gives a file or folder the permission bits of `mode` that the user's umask lets through, as
// tar and unzip do; never set-id bits, never through a link. False on systems without modes.
bool WritePosixMode(const char* name8, const wchar16* name16, uint32_t mode);
inline bool ClearAttributes(const char* name8, const wchar16* name16) {
  return WriteAttributes(name8, name16, 0);
}
bool RemoveFile(const char* name8, const wchar16* name16);
// Plain rename within one folder (8-bit names); never replaces what is under `to`.
bool MoveFileName(const char* from, const char* to);
// Rename within one folder (8-bit names) that replaces a file under `to` in one step.
bool ReplaceFileName(const char* from, const char* to);
// Makes `path` the process's current folder; true on success.
bool SetCurrentFolder(const char* path8, const wchar16* path16);
// The process's current folder as a full path (`size` bytes); false (and empty) when it does not
// fit or cannot be told.
bool CurrentFolder(char* out, size_t size);
