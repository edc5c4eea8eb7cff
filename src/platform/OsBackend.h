// The operating-system primitives under the platform layer. The portable files of this folder
// hold the logic of the documented operations; posix/ and win32/ each implement this header once.
// Name pairs follow one rule: the 16-bit name is used when it is non-null and non-empty, the 8-bit
// name otherwise (the Win32 backend hands the system that one in UTF-16 too).
// Names handed back by the backend (FullPath, SearchStep) use '\' as the separator on every
// system; the POSIX backend turns '\' into '/' only when it calls the operating system.
#pragma once

#include "platform/FileSystem.h"
#include "platform/TimeRecord.h"
#include "platform/Types.h"

namespace os {

constexpr intptr_t kInvalid = -1;

// ---- Open files ---------------------------------------------------------------
// A folder is refused, and so is a FIFO, without waiting for its writer.
intptr_t OpenFile(const char* name8, const wchar16* name16, bool forUpdate, bool shareWrite);
// Replaces an existing file. A symbolic link or reparse point in its place is replaced itself:
// its target is never opened.
intptr_t CreateFile(const char* name8, const wchar16* name16);
// Opens a plain file for reading, shared for writing; anything else (a FIFO, which would block
// on open, or a device, which never ends) is refused.
intptr_t OpenRegularFile(const char* name8, const wchar16* name16);
bool CloseFile(intptr_t handle);
// A handle of its own on the process's standard output, which closing it leaves open.
intptr_t DuplicateStandardOutput();
// Bytes read, or -1 on failure. Reads and writes that wait (on a pipe or a terminal) give way to
// a break request (FailureHook::StopWaiting).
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

// ---- Replacing files in one step ----------------------------------------------------------
// Creates a file that was not there: fails when anything is under the name (a file, a link),
// which is neither opened nor replaced.
intptr_t CreateNewFile(const char* name8);
// Writes what the system still holds of the file through to the disk, so that a crash cannot
// leave it shorter or emptier than it was written.
bool FlushFile(intptr_t handle);
// Renames `from8` onto `to8`, both in one folder, in one step: an existing `to8` is replaced, and
// at no moment is the name missing or a mixture of the two files. The new name is written
// through to the disk where the system offers that per call (Windows).
bool ReplaceFile(const char* from8, const char* to8);
// Makes the renames and removals already done in the folder of `name8` last through a crash
// (POSIX keeps them in the folder, which is written back on its own time; Windows writes them
// through with each call).
bool FlushFolderOf(const char* name8);
// Gives the file `to8` what `from8` has of who may use it: the permission bits on POSIX (never
// the set-id bits), the hidden and system attributes on Windows. Neither name may be a link.
bool CopyPermissions(const char* from8, const char* to8);
// The full name of the file that `name8` refers to once every link on the way is followed;
// false when that file is not there or the system cannot tell.
bool FinalPathOf(const char* name8, char* out, size_t capacity);

// ---- Lock files -------------------------------------------------------------------------------
// Opens (or creates) a lock file for reading and writing, never through a link. Others may open
// it meanwhile, to wait for the lock.
intptr_t OpenLockFile(const char* name8);
// Takes the lock on an open lock file without waiting: 1 taken, 0 held by another open of it (in
// this or another process), -2 the file system keeps no locks, -1 another failure. The system
// drops the lock when the handle is closed or its process ends, however it ends.
int TryLockFile(intptr_t handle);
// Closes the lock file, and with `remove` removes it in the order that lets a waiting process
// notice (POSIX: removed while the lock is still held; Windows: after closing, which fails while
// another process has it open).
void CloseLockFile(intptr_t handle, const char* name8, bool remove);
// Waits `milliseconds` without using the processor.
void Pause(uint32_t milliseconds);

// ---- Names on disk --------------------------------------------------------------
bool RemoveFile(const char* name8, const wchar16* name16);
uint32_t ReadAttributes(const char* name8, const wchar16* name16);  // kNoAttributes if missing
bool WriteAttributes(const char* name8, const wchar16* name16, uint32_t attributes);
bool WritePosixMode(const char* name8, const wchar16* name16, uint32_t mode);
// 0 created, 2 a folder on the way is missing, 1 other failure.
int CreateDirectory(const char* name8, const wchar16* name16);
bool MoveFile(const char* from8, const char* to8);
bool SetCurrentFolder(const char* path8, const wchar16* path16);
// Sets times on a file or folder by name (8-bit); null times are left unchanged.
bool SetTimesByName(const char* name8, const FileTime* creation, const FileTime* access,
                    const FileTime* write);
bool FullPath(const char* src, char* dst, size_t capacity);

// ---- Links and file identity ----------------------------------------------------------
// True when the entry itself, not what it may point to, is a symbolic link, a junction or another
// reparse point.
bool IsLink(const char* name8, const wchar16* name16);
// Which file an open handle or a name refers to: the device or volume and the file's number on
// it. A link is followed only with `followLinks`. False when the system cannot tell.
bool IdentityOfHandle(intptr_t handle, FileIdentity* identity);
bool IdentityOfName(const char* name8, const wchar16* name16, FileIdentity* identity,
                    bool followLinks = false);

// ---- Directory search ---------------------------------------------------------------
// One search step: with an invalid handle starts a search on the pattern pair, otherwise
// continues it. Fills `entry` (name from the pattern's folder part plus the found name, wide
// name, short name, size, attributes, raw times, time records, dosTime; the wide name emptied
// when plain ASCII) and returns the handle, or kInvalid when nothing more was found (then
// entry->error tells whether that was a real failure).
intptr_t SearchStep(intptr_t handle, const char* pattern8, const wchar16* pattern16,
                    FoundEntry* entry);
void CloseSearch(intptr_t handle);

// ---- Character sets and platform answers ----------------------------------------------
// Conversions between UTF-16 and the programs' 8-bit text, UTF-8 ("Ansi"), or the OEM code page. Each
// reads its source up to and including the terminator and writes a terminated destination; false
// when the destination is too small (or the text cannot be converted at all). Characters that have
// no form in the target code page become that code page's default character ('?'), as the system
// converters do; they are not a failure.
bool WideToAnsi(const wchar16* src, char* dst, size_t capacityBytes);
bool AnsiToWide(const char* src, wchar16* dst, size_t capacityUnits);
// 8-bit text written in the system's ANSI code page by some other program (an old installation
// script), whatever the program's own text is; Windows-1252 on POSIX, which has no such page.
bool LegacyAnsiToWide(const char* src, wchar16* dst, size_t capacityUnits);
bool WideToOem(const wchar16* src, char* dst, size_t capacityBytes);
bool OemToWide(const char* src, wchar16* dst, size_t capacityUnits);
// Upper case of one UTF-16 unit (units without an upper-case form come back unchanged).
wchar16 UpperWide(wchar16 c);
// Largest character of the 8-bit text in bytes (4: UTF-8).
uint32_t AnsiMaxCharSize();
// Bytes of the character of the 8-bit text that starts with `lead`: 1 when `lead` is no UTF-8
// lead byte, else 2 to 4.
uint32_t AnsiCharLength(unsigned char lead);
// Case-insensitive comparison of two 8-bit texts of the given byte lengths (the user's locale,
// string sort): -1, 0 or 1.
int CompareNoCase(const char* a, size_t lengthA, const char* b, size_t lengthB);
// Major version on NT-family systems, 0 elsewhere (asked every time; the caller caches it).
uint32_t NtVersion();

// ---- Environment and locale ------------------------------------------------------------
// Replaces every %NAME% of `src` by that variable's value, as the system does: names it does not
// know, and a lone %, stay as written. The result is cut to fit `capacity` bytes (terminated);
// false when it was cut.
bool ExpandEnvironment(const char* src, char* dst, size_t capacity);
// Sets a variable of this process, inherited by the programs it starts.
bool SetEnvironmentValue(const char* name, const char* value);
// The first byte of the user's thousands separator.
char ThousandsSeparator();
// The separator this system's users write between folders: '/' on POSIX, '\' on Windows.
char PathSeparator();

// ---- NTFS services ------------------------------------------------------------------
// Whether security descriptors and alternate data streams can be applied to files: only on
// the NT family. The POSIX backend answers as NT for names but has neither, so it says no.
bool SupportsNtfsServices();
// The attribute bits that an archive made on this system keeps for a file: Windows keeps
// read-only, hidden, system and archive; elsewhere only read-only is known, and files are marked
// for archiving.
uint32_t AttributesToStore(uint32_t attributes, bool isDirectory);
// Unpredictable bytes from the operating system; false when its source fails.
bool FillRandom(uint8_t* data, size_t size);
// Turns on the process's security and restore privileges; true when the security privilege
// was really granted, so that audit lists may be set.
bool EnableSecurityPrivileges();
// Hands a self-relative security descriptor to the system for the named file; `information`
// says which parts to set (owner 1, group 2, discretionary list 4, audit list 8).
bool SetFileSecurityDescriptor(const char* name8, const wchar16* name16, uint32_t information,
                               const uint8_t* descriptor);

// ---- Memory ---------------------------------------------------------------------------
// Blocks of the process's default heap, with no flags: not zeroed, null on failure, never an
// exception. ResizeBlock keeps the contents. Memory.cpp never asks for zero bytes.
void* AllocBlock(size_t size);
void* ResizeBlock(void* block, size_t size);
void FreeBlock(void* block);
// Tells the system that a large block is read and written at random places, so that it may back
// it with large pages; a hint that may do nothing.
void AdviseScatteredUse(void* block, size_t size);

// ---- Time ---------------------------------------------------------------------------
// UTC file time <-> local broken-down calendar fields (milliseconds 0).
bool UtcToLocalFields(FileTime utc, TimeRecord* local, FileTime* localFileTime);
bool LocalFieldsToUtc(const TimeRecord& local, FileTime* utc);
uint32_t TickCount();

}  // namespace os
