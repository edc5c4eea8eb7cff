// The lock that keeps two runs of the maker from changing one archive at once: a lock file
// beside the archive, locked through the system, so that the lock ends with the run however the
// run ends (a killed run leaves no lock that blocks the next one). The file also holds the
// record of a volume set's replacement while the replacement is under way; a run that finds
// such a record left by a run that ended part-way finishes that replacement first.
#pragma once

#include "platform/Memory.h"
#include "platform/Types.h"

class PackLog;

class ArchiveLock {
 public:
  ArchiveLock() = default;
  // Unlocks; removes the lock file unless it holds a record still to be finished.
  ~ArchiveLock();
  ArchiveLock(const ArchiveLock&) = delete;
  ArchiveLock& operator=(const ArchiveLock&) = delete;

  // The lock file of the archive at `archivePath` (as the run names it): the path without its
  // extension and volume number, then ".zeblock", so that every name of one set (name.part1.zeb,
  // name.part01.zeb, name.zeb with -v) and an installer of the same name share one lock.
  static bool NameFor(const char* archivePath, char* out, size_t capacity);

  enum class Result { kLocked, kCancelled, kCannotCreate, kFailed };
  // Takes the lock, waiting (with a note to `log`) while another run holds it, until it is free
  // or the log asks to stop. Failures are reported to `log`, except kCannotCreate (the lock
  // file cannot be made), which the caller words as it knows best.
  Result Acquire(const char* lockName, PackLog& log);

  // The record found in the lock file when it was taken (empty: none), without its frame.
  const DynArray<uint8_t>& Record() const { return record_; }
  // Replaces the record, written through to the disk before this returns.
  bool WriteRecord(const uint8_t* data, size_t size);
  // Empties the record once what it describes is done (or undone).
  bool ClearRecord();
  const char* Name() const { return name_; }

 private:
  bool ReadRecord(PackLog& log);

  char name_[kNameSize] = {};
  intptr_t handle_ = -1;
  DynArray<uint8_t> record_;
  // What the file holds now: nothing, or a record of ours (which keeps the file).
  bool holdsRecord_ = false;
};
