// The log of a run (/log=FILE): every line of the message log, the text of every box the module
// shows (or would show under /quiet) and, last, the exit code with its meaning. UTF-8 lines
// ending in CR LF, each written as it happens, so that a run that is killed leaves what it did.
// A log that cannot be written is a warning in the exit code, never a reason to stop.
#pragma once

// Creates or replaces the file; nothing is logged when `path` is empty.
void OpenRunLog(const char* path);
// One text of the module; a line break inside it starts a new line.
void WriteRunLog(const char* text);
// The last line, "Exit code N: meaning", and the end of the file.
void CloseRunLog(int exitCode);

// The meaning of an exit code, as the help box and the log's last line tell it; "" for a code
// the module never gives.
const char* MeaningOfExitCode(int code);
