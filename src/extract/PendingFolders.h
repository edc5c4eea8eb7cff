// Folders whose time and mode wait until their contents are written: every file created inside a
// folder moves its modification time, and a folder without write permission could not be filled.
#pragma once

#include "platform/Memory.h"
#include "platform/TimeRecord.h"
#include "platform/Types.h"

class PendingFolders {
 public:
  PendingFolders() = default;
  ~PendingFolders();
  PendingFolders(const PendingFolders&) = delete;
  PendingFolders& operator=(const PendingFolders&) = delete;

  // `mtime` null: the folder keeps its time. `posixMode` 0: the folder keeps its mode.
  void Add(const char* name8, const wchar16* name16, const TimeRecord* mtime, uint32_t posixMode);
  // Applies everything added, innermost folders first, and forgets it.
  void Finish();

 private:
  struct Folder {
    char* name8;
    wchar16* name16;  // null when the folder has no 16-bit name
    bool hasTime;
    TimeRecord mtime;
    uint32_t posixMode;
  };
  void Clear();

  DynArray<Folder> folders_;
};
