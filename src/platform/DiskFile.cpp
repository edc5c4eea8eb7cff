// The file object and the process-wide table of open files.
#include "platform/DiskFile.h"

#include "platform/FailureHook.h"
#include "platform/FaultInjection.h"
#include "platform/FileSystem.h"
#include "platform/OsBackend.h"
#include "platform/Strings.h"

namespace {

// Keeps one system handle and two stored names per file object and enters each opened or created
// file in a fixed table that CloseAll walks at a fatal exit. Open, Create and the others set the
// handle, the isNew mark and the names, then call Register; Close undoes the entry and counts
// itself. Reads, writes and seeks mark the object failed on error, and the reporting variants add
// a message unless reportErrors is off. The isNew mark decides whether the destructor and CloseAll
// delete a file or merely close it.
constexpr int kTableSlots = 256;
// Reads from a device or pipe can fail for large requests; this count is known to pass.
constexpr int kPipeReadLimit = 20000;

DiskFile* openFileTable[kTableSlots];
// A counter and not a flag, so that a nested CloseAll does not end the outer one's state when it
// returns.
int closingAllDepth = 0;
char removedByCloseAll[kNameSize];
void (*beforeCloseAll)() = nullptr;

// The wide name goes in first because a missing 8-bit name is converted from the stored, already
// cut copy. Nothing is derived the other way: with only an 8-bit name, wideName stays empty.
void StoreNames(DiskFile& file, const char* name8, const wchar16* name16) {
  if (name16 != nullptr) {
    StrCopyNW(file.wideName, name16, kNameSize - 1);
    file.wideName[kNameSize - 1] = 0;
  } else {
    file.wideName[0] = 0;
  }
  if (name8 != nullptr) {
    StrCopyN(file.name, name8, kNameSize - 1);
    file.name[kNameSize - 1] = 0;
  } else if (name16 == nullptr || !ToNarrow(file.wideName, file.name, kNameSize)) {
    file.name[0] = 0;
  }
}

}  // namespace

DiskFile::DiskFile()
    : handle(kInvalidHandle), isNew(false), reportErrors(true), shareWrite(false), closeCount(0) {
  name[0] = 0;
  wideName[0] = 0;
}

// An object destroyed while its new file is still open deletes that file; keeping it takes an
// explicit Close first.
DiskFile::~DiskFile() {
  if (IsOpen()) {
    if (isNew)
      Delete();
    else
      Close();
  }
  // However the close went, the table must not keep a pointer to a destroyed object.
  for (int i = 0; i < kTableSlots; ++i)
    if (openFileTable[i] == this) openFileTable[i] = nullptr;
}

void DiskFile::Register() {
  int freeSlot = -1;
  for (int i = 0; i < kTableSlots; ++i) {
    if (openFileTable[i] == this) return;
    // The scan goes on past the first free slot, since this object may sit in a later one and must
    // not be entered twice.
    if (freeSlot < 0 && openFileTable[i] == nullptr) freeSlot = i;
  }
  if (freeSlot >= 0) openFileTable[freeSlot] = this;
}

void DiskFile::Unregister(bool closeSucceeded) {
  // During CloseAll a file whose close failed keeps its entry.
  if (!closeSucceeded && closingAllDepth != 0) return;
  for (int i = 0; i < kTableSlots; ++i)
    if (openFileTable[i] == this) openFileTable[i] = nullptr;
}

bool DiskFile::Open(const char* name8, const wchar16* name16, bool forUpdate,
                    bool shareWriteRequested) {
  isNew = false;
  intptr_t opened = os::OpenFile(name8, name16, forUpdate, shareWrite || shareWriteRequested);
  if (opened == os::kInvalid) return false;
  // Reopening an open object must not leak the handle it had.
  if (IsOpen()) Close();
  handle = opened;
  failed_ = false;
  StoreNames(*this, name8, name16);
  Register();
  return true;
}

bool DiskFile::OpenReporting(const char* name8, const wchar16* name16) {
  if (Open(name8, name16, false, false)) return true;
  Failures().OpenFailed(name8 != nullptr ? name8 : name);
  return false;
}

bool DiskFile::Create(const char* name8, const wchar16* name16) {
  if (IsOpen()) Close();
  return TakeCreated(os::CreateFile(name8, name16), name8, name16);
}

bool DiskFile::CreateNew(const char* name8) {
  if (IsOpen()) Close();
  return TakeCreated(os::CreateNewFile(name8), name8, nullptr);
}

bool DiskFile::TakeCreated(intptr_t created, const char* name8, const wchar16* name16) {
  handle = created;
  isNew = true;
  failed_ = false;
  // Stored before the handle is checked, because CreateReporting names the file in its message
  // even when only a wide name was given.
  StoreNames(*this, name8, name16);
  if (handle == os::kInvalid) {
    handle = kInvalidHandle;
    return false;
  }
  Register();
  return true;
}

bool DiskFile::CreateReporting(const char* name8, const wchar16* name16) {
  if (Create(name8, name16)) return true;
  Failures().CreateFailed(name);
  return false;
}

bool DiskFile::OpenStandardOutput(const char* displayName) {
  if (IsOpen()) Close();
  // A duplicate, so that Close ends this handle and not the process's own standard output.
  handle = os::DuplicateStandardOutput();
  isNew = false;
  failed_ = false;
  StoreNames(*this, displayName, nullptr);
  if (handle == os::kInvalid) {
    handle = kInvalidHandle;
    return false;
  }
  Register();
  return true;
}

bool DiskFile::Close() {
  bool ok = true;
  if (IsOpen()) {
    ok = os::CloseFile(handle);
    Unregister(ok);
    // Cleared even when the system reports a failed close, so the same handle is never closed
    // twice.
    handle = kInvalidHandle;
  }
  ++closeCount;
  if (!ok && reportErrors) Failures().CloseFailed(name);
  return ok;
}

// The names outlive Close, so a file already closed can still be removed. The result is that of
// the removal alone.
bool DiskFile::Delete() {
  if (IsOpen()) Close();
  return RemoveFile(name, wideName);
}

const char* DiskFile::RemovedByCloseAll() { return removedByCloseAll; }

void DiskFile::SetBeforeCloseAll(void (*action)()) { beforeCloseAll = action; }

bool DiskFile::CloseAll() {
  if (beforeCloseAll != nullptr) beforeCloseAll();
  ++closingAllDepth;
  bool result = true;
  for (int i = 0; i < kTableSlots; ++i) {
    DiskFile* file = openFileTable[i];
    if (file == nullptr) continue;
    file->reportErrors = false;
    bool ok = file->isNew ? file->Delete() : file->Close();
    // With several new files, each deletion overwrites the name, leaving the one in the highest
    // slot.
    if (ok && file->isNew) StrCopy(removedByCloseAll, file->name);
    if (ok)
      openFileTable[i] = nullptr;
    else
      result = false;
  }
  --closingAllDepth;
  return result;
}

int DiskFile::Read(void* buffer, int count) {
  int done = ReadRaw(buffer, count);
  if (done == -1 && reportErrors) Failures().ReadFailed(name);
  return done;
}

int DiskFile::ReadRaw(void* buffer, int count) {
  if (count < 0) count = 0;
  int done = InjectedFailure(FileOperation::Read) ? -1 : os::ReadFile(handle, buffer, count);
  if (done >= 0) return done;
  // For example, a failed request for 65536 bytes from a pipe is tried again with 20000, so
  // callers must accept a short count.
  if (count > kPipeReadLimit && IsCharOrPipe()) done = os::ReadFile(handle, buffer, kPipeReadLimit);
  if (done >= 0) return done;
  Fail();
  return -1;
}

uint8_t DiskFile::ReadByte() {
  // Stays zero when the read stores nothing, so a zero result alone does not prove that a byte was
  // there.
  uint8_t byte = 0;
  Read(&byte, 1);
  return byte;
}

bool DiskFile::Write(const void* buffer, uint32_t count) {
  if (count == 0) return true;
  for (;;) {
    uint32_t written = 0;
    if (TryWrite(buffer, count, &written)) return true;
    if (!AfterFailedWrite(written, count)) return false;
  }
}

bool DiskFile::TryWrite(const void* buffer, uint32_t count, uint32_t* written) {
  *written = 0;
  if (count == 0) return true;
  if (!InjectedFailure(FileOperation::Write)) {
    if (os::WriteFile(handle, buffer, count, written)) {
      WriteCompleted();
      return true;
    }
    return false;
  }
  // An injected failure may first write a part: 100 of 4096 bytes go out and are counted, but a
  // part of 4096 or more becomes none.
  uint32_t partial = InjectedPartialBytes() < count ? InjectedPartialBytes() : 0;
  if (partial > 0) os::WriteFile(handle, buffer, partial, written);
  return false;
}

// With 100 of 4096 bytes written and the position at 1100, a retry seeks back to 1000 first. With
// reportErrors off nobody is asked and the file fails at once.
bool DiskFile::AfterFailedWrite(uint32_t written, uint32_t count) {
  if (!reportErrors) return Fail();
  if (!Failures().RetryWrite(name)) {
    Failures().WriteFailed(name);
    return Fail();
  }
  // The whole buffer goes again, so the part that did reach the file is stepped back over.
  if (written > 0 && written < count) SeekChecked(Position() - written, FromStart);
  return true;
}

bool DiskFile::Seek(int64_t offset, SeekOrigin origin) {
  if (!IsOpen()) return true;
  if (InjectedFailure(FileOperation::Seek)) return Fail();
  if (offset < 0 && origin != FromStart) {
    // Backward offsets become absolute: -10 from the end of a 100-byte file seeks to 90. Length
    // itself seeks with offset 0, so it does not come back into this branch.
    offset += origin == FromCurrent ? Position() : Length();
    origin = FromStart;
  }
  return os::SeekFile(handle, offset, origin, nullptr) || Fail();
}

bool DiskFile::SeekChecked(int64_t offset, SeekOrigin origin) {
  if (Seek(offset, origin)) return true;
  if (reportErrors) Failures().SeekFailed(name);
  return false;
}

int64_t DiskFile::Position() {
  int64_t position = 0;
  if (os::SeekFile(handle, 0, FromCurrent, &position)) return position;
  Fail();
  if (reportErrors) Failures().SeekFailed(name);
  return -1;
}

// Measured by moving to the end, so the saved position has to be put back before returning.
int64_t DiskFile::Length() {
  SavedPosition saved(*this);
  SeekChecked(0, FromEnd);
  int64_t length = Position();
  saved.Restore();
  return length;
}

void DiskFile::Reserve(int64_t length) {
  if (Seek(length, FromStart)) {
    // The end is set at the current position, hence the seek before it; afterwards the file stands
    // at its start, wherever it was before.
    SetEnd();
    SeekChecked(0, FromStart);
  }
}

bool DiskFile::SetEnd() { return os::SetEndOfFile(handle); }

bool DiskFile::SetTime(const TimeRecord* mtime, const TimeRecord* ctime,
                       const TimeRecord* atime) {
  FileTimeSet times(mtime, ctime, atime);
  return os::SetFileTimes(handle, times.Creation(), times.Access(), times.Write());
}

bool DiskFile::SetAttributes(uint32_t attributes) {
  // Works by name and not by handle, so it also serves a closed file.
  return WriteAttributes(name, wideName, attributes);
}

bool DiskFile::IsCharOrPipe() { return IsOpen() && os::IsCharOrPipe(handle); }

bool DiskFile::Identity(FileIdentity* identity) const {
  return IsOpen() && os::IdentityOfHandle(handle, identity);
}

// A closed file has no position to keep (a failed check of encrypted headers closes the archive
// before its comment is looked for); asking would report a seek error.
SavedPosition::SavedPosition(DiskFile& file)
    : file_(file),
      position_(file.IsOpen() ? file.Position() : -1),
      closeCount_(file.CloseCount()) {}

void SavedPosition::Restore() {
  // The count is compared because a file closed and reopened looks open again, yet the old
  // position means nothing in it.
  if (position_ >= 0 && file_.CloseCount() == closeCount_) file_.SeekChecked(position_, FromStart);
}
