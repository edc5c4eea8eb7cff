// The operating-system primitives under the platform layer. The portable files of this folder
// hold the logic of the documented operations; posix/ and win32/ each implement this header once.
// Name pairs follow one rule: the 16-bit name is used when NtVersion() is non-zero and the 16-bit
// name is non-null and non-empty, the 8-bit name otherwise.
#pragma once

#include "platform/FileSystem.h"
#include "platform/TimeRecord.h"
#include "platform/Types.h"

namespace os {

constexpr intptr_t kInvalid = -1;

// ---- Open files ---------------------------------------------------------------
intptr_t OpenFile(const char* name8, const wchar16* name16, bool forUpdate, bool shareWrite);
intptr_t CreateFile(const char* name8, const wchar16* name16);  // replaces an existing file
bool CloseFile(intptr_t handle);
// Bytes read, or -1 on failure.
int ReadFile(intptr_t handle, void* buffer, int count);
// True when all bytes were written; `written` receives the count actually written.
bool WriteFile(intptr_t handle, const void* buffer, uint32_t count, uint32_t* written);
// Moves the file pointer; false on failure. `newPosition` may be null.
bool SeekFile(intptr_t handle, int64_t offset, int origin, int64_t* newPosition);
bool SetEndOfFile(intptr_t handle);
// Each time may be null (left unchanged).
bool SetFileTimes(intptr_t handle, const FileTime* creation, const FileTime* access,
                  const FileTime* write);
bool IsCharOrPipe(intptr_t handle);

// ---- Names on disk --------------------------------------------------------------
bool RemoveFile(const char* name8, const wchar16* name16);
uint32_t ReadAttributes(const char* name8, const wchar16* name16);  // kNoAttributes if missing
bool WriteAttributes(const char* name8, const wchar16* name16, uint32_t attributes);
// 0 created, 2 a folder on the way is missing, 1 other failure.
int CreateDirectory(const char* name8, const wchar16* name16);
bool MoveFile(const char* from8, const char* to8);
bool SetCurrentFolder(const char* path8, const wchar16* path16);
// Sets times on a file or folder by name (8-bit); null times are left unchanged.
bool SetTimesByName(const char* name8, const FileTime* creation, const FileTime* access,
                    const FileTime* write);
bool FullPath(const char* src, char* dst, size_t capacity);

// ---- Directory search ---------------------------------------------------------------
// One search step: with an invalid handle starts a search on the pattern pair, otherwise
// continues it. Fills `entry` (name from the pattern's folder part plus the found name, wide
// name, short name, size, attributes, raw times, time records, dosTime; the wide name emptied
// when plain ASCII) and returns the handle, or kInvalid when nothing more was found (then
// entry->error tells whether that was a real failure).
intptr_t SearchStep(intptr_t handle, const char* pattern8, const wchar16* pattern16,
                    FoundEntry* entry);
void CloseSearch(intptr_t handle);

// ---- Time ---------------------------------------------------------------------------
// UTC file time <-> local broken-down calendar fields (milliseconds 0).
bool UtcToLocalFields(FileTime utc, TimeRecord* local, FileTime* localFileTime);
bool LocalFieldsToUtc(const TimeRecord& local, FileTime* utc);
uint32_t TickCount();

}  // namespace os
