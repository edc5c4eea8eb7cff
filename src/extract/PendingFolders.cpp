/*
 * Keeps a list of folders with the time and mode they are to get, and applies them in one late
 * pass. Add gathers the records, Finish applies and drops them, and the destructor frees what was
 * never finished without applying it.
 */
#include "extract/PendingFolders.h"

#include "platform/FileSystem.h"
#include "platform/Strings.h"

PendingFolders::~PendingFolders() { Clear(); }

void PendingFolders::Add(const char* name8, const wchar16* name16, const TimeRecord* mtime,
                         uint32_t posixMode) {
  if (mtime == nullptr && posixMode == 0) return;
  Folder folder;
  size_t length = StrLen(name8);
  // The names are copied because the caller's buffer is rebuilt for each output.
  folder.name8 = static_cast<char*>(Alloc(length + 1));
  if (folder.name8 == nullptr) RaiseOutOfMemory();
  MemCopy(folder.name8, name8, length + 1);
  folder.name16 = nullptr;
  if (name16 != nullptr && name16[0] != 0) {
    size_t units = StrLenW(name16);
    folder.name16 = static_cast<wchar16*>(Alloc((units + 1) * sizeof(wchar16)));
    if (folder.name16 == nullptr) RaiseOutOfMemory();
    MemCopy(folder.name16, name16, (units + 1) * sizeof(wchar16));
  }
  // Without a time `mtime` stays unset, and this flag keeps Finish from reading it.
  folder.hasTime = mtime != nullptr;
  if (mtime != nullptr) folder.mtime = *mtime;
  folder.posixMode = posixMode;
  folders_.Push(folder);
}

void PendingFolders::Finish() {
  // An archive lists a folder before what lies in it, so the reverse order reaches every folder
  // after its subfolders, whose own changes would otherwise move its time again.
  for (size_t i = folders_.Size(); i-- > 0;) {
    const Folder& folder = folders_[i];
    if (folder.posixMode != 0) WritePosixMode(folder.name8, folder.name16, folder.posixMode);
    if (folder.hasTime) SetTimesByName(folder.name8, &folder.mtime, nullptr, nullptr);
  }
  Clear();
}

void PendingFolders::Clear() {
  for (size_t i = 0; i < folders_.Size(); ++i) {
    Free(folders_[i].name8);
    Free(folders_[i].name16);
  }
  // Emptying the list keeps the destructor, which clears again after Finish, from freeing the
  // names twice.
  folders_.Resize(0);
}
