// The archives named on a command line, checked the same way by every command before it runs:
// a file that cannot be read fails alike everywhere, and a later volume of a set leads to the first.
#pragma once

#include <string>
#include <vector>

// Whether `path` names a file that can be read; otherwise prints "zeb: Cannot open PATH: REASON"
// (the system's reason) and the command ends with kExitOpen. Archives are read from plain files
// only: a FIFO, a device or a socket is refused without being opened ("Is a FIFO, not a file").
bool CheckReadable(const char* path);
// False (after the same message) when `path` is there and is a FIFO, a device or a socket: the
// name `zeb a` would write its archive under. A missing name or a plain file passes.
bool CheckNotSpecial(const char* path);

// The volume a run over `path` starts from: `path` itself, or the first volume of its set when
// `path` is a later one and the first lies beside it (said on stderr). Empty when the first
// volume is not there: an error names it.
std::string StartVolume(const char* path);

// CheckReadable and StartVolume for every archive, each set once; false (after the messages) at
// the first archive that cannot be used, with the exit code in `code`.
bool ResolveArchives(const std::vector<char*>& paths, std::vector<std::string>* starts, int* code);
