// A seam for tests of the fatal paths: from the moment it is armed, the Nth read, write or seek
// made through any DiskFile (writes also through the maker's output), or the Nth rename made
// through FileSystem's MoveFileName and ReplaceFileName, fails as if the system had refused it.
// A failed write may first write part of its buffer, as a full disk does. Disarmed, it costs one
// comparison per call.
#pragma once

#include "platform/Types.h"

enum class FileOperation { Read, Write, Seek, Rename };

// `nth` counts calls of that operation from now on, from 1; 0 disarms it. `partialBytes` is how
// much of the failing write still reaches the file.
void FailFileOperation(FileOperation operation, int nth, uint32_t partialBytes = 0);

// For DiskFile and FileSystem: counts this call and tells whether it is the one to fail.
bool InjectedFailure(FileOperation operation);
// Whether the failure armed for `operation` was met since it was armed: a run that meets none
// has fewer such calls than the N it was armed with.
bool InjectedFailureMet(FileOperation operation);
uint32_t InjectedPartialBytes();

// A seam for tests of interrupted runs: `action` is called once the Nth write made through any
// DiskFile (or the maker's output) from now on has reached the file (`nth` 0 or a null action disarms it), so a test can
// stop a process at a known point of its output instead of guessing one with a timer.
void CallAfterWrite(int nth, void (*action)());
// For the writers: counts one completed write.
void WriteCompleted();

// A seam for tests of replacing files: `action` (null disarms it) is called before every rename
// and every removal made through FileSystem's MoveFileName, ReplaceFileName and RemoveFile, so
// a test can look at the files between two steps, as a crash there would leave them.
void CallBeforeNameChange(void (*action)());
// For FileSystem: one rename or removal is about to be made.
void NameChangeComing();

// A seam for tests of waiting: while armed, `action` is called in place of every pause of a
// wait (null disarms it), so a test can end what is waited for at a known moment and no test
// waits on the clock.
void CallInsteadOfPause(void (*action)());
// For the waits: makes one pause of `milliseconds`, or calls the armed action instead.
void PauseOrAct(uint32_t milliseconds);

// A seam for tests of memory use: from the moment it is set, a heap block larger than `largest`
// bytes is refused, as a process with a 32-bit address space would be refused one of a few
// gigabytes (0 lifts the limit).
void LimitHeapBlocks(size_t largest);
// For the heap functions: whether a block of `size` bytes is refused.
bool HeapBlockRefused(size_t size);
