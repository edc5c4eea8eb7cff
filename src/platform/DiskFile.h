// The one file abstraction: an operating-system handle with the file's 8-bit and 16-bit names.
// Every open file is registered in a process-wide table so that a fatal exit can close all files
// and delete the ones this run created but did not finish (CloseAll).
#pragma once

#include "platform/TimeRecord.h"
#include "platform/Types.h"

enum SeekOrigin { FromStart = 0, FromCurrent = 1, FromEnd = 2 };

struct FileIdentity;

class DiskFile {
 public:
  DiskFile();
  ~DiskFile();
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;

  bool Open(const char* name8, const wchar16* name16, bool forUpdate = false,
            bool shareWriteRequested = false);
  bool OpenReporting(const char* name8, const wchar16* name16);
  bool Create(const char* name8, const wchar16* name16);
  bool CreateReporting(const char* name8, const wchar16* name16);
  // Creates a file that was not there: fails when anything is under the name (a file, a link).
  bool CreateNew(const char* name8);
  // Writes go to the process's standard output, under `displayName` in messages; never deleted.
  bool OpenStandardOutput(const char* displayName);
  bool Close();
  bool Delete();
  static bool CloseAll();
  // The name of the unfinished new file the last CloseAll deleted ("" when none), so that the
  // application can say what a fatal exit took away.
  static const char* RemovedByCloseAll();
  // Called first by every CloseAll (null: nothing): a writer of another thread stops its work
  // on the open files, so that none of them is written while it is closed and deleted.
  static void SetBeforeCloseAll(void (*action)());

  int Read(void* buffer, int count);
  int ReadRaw(void* buffer, int count);
  uint8_t ReadByte();
  // True when every byte reached the file.
  bool Write(const void* buffer, uint32_t count);
  // Write in two halves, for a writer on another thread that must not report: one attempt,
  // which tells how many bytes reached the file even when it fails, and touches nothing of the
  // file's state but its position...
  bool TryWrite(const void* buffer, uint32_t count, uint32_t* written);
  // ...and, back on the thread that reports, what Write does after a failed attempt: asks
  // whether to retry (then steps back over the `written` bytes of `count` that did reach the
  // file, and is true) or reports the failure, marks the file failed and is false.
  bool AfterFailedWrite(uint32_t written, uint32_t count);
  bool Seek(int64_t offset, SeekOrigin origin);
  bool SeekChecked(int64_t offset, SeekOrigin origin);
  int64_t Position();
  int64_t Length();
  void Reserve(int64_t length);
  bool SetEnd();
  bool SetTime(const TimeRecord* mtime, const TimeRecord* ctime, const TimeRecord* atime);
  bool SetAttributes(uint32_t attributes);
  bool IsCharOrPipe();
  // Which file the open handle refers to; false when it is closed or the system cannot tell.
  bool Identity(FileIdentity* identity) const;

  bool IsOpen() const { return handle != kInvalidHandle; }
  // A read, write or seek failed since the file was opened or created: what was read or written
  // since is not to be trusted, and its caller stops.
  bool Failed() const { return failed_; }
  const char* Name() const { return name; }
  const wchar16* WideName() const { return wideName; }
  uint32_t CloseCount() const { return closeCount; }

  static constexpr intptr_t kInvalidHandle = -1;

  // Fields in the documented order; public like the plain records they are.
  intptr_t handle;
  bool isNew;
  bool reportErrors;
  bool shareWrite;
  char name[kNameSize];
  wchar16 wideName[kNameSize];
  uint32_t closeCount;

 private:
  // A file just created under the names (kept also when it could not be, for the message).
  bool TakeCreated(intptr_t created, const char* name8, const wchar16* name16);
  bool Fail() {
    failed_ = true;
    return false;
  }
  void Register();
  void Unregister(bool closeSucceeded);

  bool failed_ = false;
};

// Saves a file's position and restores it only if the file was open then and not closed in
// between.
class SavedPosition {
 public:
  explicit SavedPosition(DiskFile& file);
  void Restore();

 private:
  DiskFile& file_;
  int64_t position_;
  uint32_t closeCount_;
};
