// The script check as the tool reports it: one line on stderr for each warning, "zeb: NAME:LINE:
// TEXT", for `zeb a -z` (before anything is written) and `zeb c --check`.
#pragma once

#include <cstddef>

// Prints the warnings for the script `text` (`size` bytes) under `name`; returns their number.
size_t ReportScriptWarnings(const char* name, const char* text, size_t size);

// Reads the script file `path` and reports its warnings; false when the file cannot be read (the
// maker then says so as for any comment file).
bool CheckScriptFile(const char* path, size_t* warnings);
