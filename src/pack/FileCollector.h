// Walks the inputs of `zeb a` into the list of entries to store, each with the name it gets in
// the archive: relative, '\'-separated, never rooted and never holding a parent reference,
// because every name starts at the name part of an input.
//
// Inputs: a file is stored under its name; a folder (with recursion) under its name, followed by
// everything inside it; a folder named with a trailing separator, ".", ".." or a root gives its
// contents; wildcards in the last part give every match. Without recursion, folders named on the
// command line are reported and left out, and folders that wildcards or contents bring in are
// left out quietly.
//
// Links to folders met inside a folder are left out with a note unless links are followed; when
// they are, a folder that leads back to one of the folders it lies in is left out with a note, so
// a link to "." or ".." never makes the walk endless. Inputs named on the command line are taken
// as named, links or not.
#pragma once

#include "pack/PackLog.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"
#include "platform/TimeRecord.h"
#include "platform/Types.h"

class OutputNaming;
struct FoundItem;

struct InputEntry {
  char* diskName;        // 8-bit path to read from
  wchar16* diskNameW;    // its 16-bit form, empty when plain ASCII
  const char* shownName; // what progress and messages call it; null: diskName
  wchar16* storedName;   // the name in the archive
  bool isDirectory;
  uint64_t size;
  uint32_t attributes;   // Windows-style: 0x01 read-only, 0x10 folder, 0x20 archive, ...
  uint32_t posixMode;    // type and permission bits where the system has them, otherwise 0
  TimeRecord mtime;      // local time with its 100 ns remainder
};

class FileCollector {
 public:
  // `exclude` names the archive's own outputs, which are never taken in (may be null).
  FileCollector(bool recurse, const OutputNaming* exclude, PackLog& log);
  ~FileCollector();
  FileCollector(const FileCollector&) = delete;
  FileCollector& operator=(const FileCollector&) = delete;

  void FollowLinks(bool follow) { followLinks_ = follow; }
  // Adds one command-line input; problems are reported and counted.
  void Add(const char* input);
  // Reports and drops entries whose stored names are equal, or equal but for case where they
  // are one file; names that differ only in case are kept with one warning. Call once after the
  // last Add.
  void DropDuplicates();

  size_t Count() const { return entries_.Size(); }
  const InputEntry& operator[](size_t i) const { return entries_[i]; }
  // Inputs reported as problems (missing, unreadable, name too long, duplicate, ...).
  uint32_t Problems() const { return problems_; }

 private:
  // Adds one entry; returns its stored name, or null when it was left out.
  const wchar16* AddItem(const FoundItem& item, const wchar16* parentStored, bool named);
  // Adds everything inside a folder, below `stored` (null: at the top of the archive).
  void Walk(const char* folder8, const wchar16* folder16, const wchar16* stored);
  DynArray<FoundItem>* ScanFolder(const char* folder8, const wchar16* folder16);
  void Problem(const char* format, const char* name);
  static bool SameFile(const InputEntry& a, const InputEntry& b);

  // Whether the walk may enter the folder `item`; notes why not.
  bool MayEnter(const FoundItem& item, const FileIdentity* ancestors, size_t ancestorCount);

  bool recurse_;
  bool followLinks_ = false;
  const OutputNaming* exclude_;
  PackLog& log_;
  DynArray<InputEntry> entries_;
  uint32_t problems_ = 0;
};
