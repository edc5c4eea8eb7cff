// Keeps the extraction from writing over the archive it reads. An entry may carry the archive's
// own name (or a volume's): replacing that file would truncate the data still to be read and, once
// the broken output is deleted, leave the user without the archive.
#pragma once

#include "platform/Types.h"

class Archive;

class ArchiveGuard {
 public:
  // `firstName` is the name the archive was opened by; when the archive is a volume, every
  // volume name that follows it is protected too, as far as they exist.
  void Watch(const Archive* archive, const char* firstName, const wchar16* firstNameW);
  void Forget() { archive_ = nullptr; }
  // True when `name` is the archive's file or one of its volumes (compared by file identity, so
  // another spelling or a hard link of the same file is caught too).
  bool Protects(const char* name8, const wchar16* name16) const;

 private:
  const Archive* archive_ = nullptr;
  char firstName_[kNameSize] = {};
  wchar16 firstNameW_[kNameSize] = {};
};
