// The script check as the tool reports it: one line on stderr for each warning, "zeb: NAME:LINE:
// TEXT", for `zeb a -z` (before anything is written) and `zeb c --check`.
#pragma once

#include "platform/StoredText.h"

#include <cstddef>

// Prints the warnings for the script `text` (`size` bytes) under `name`; returns their number.
size_t ReportScriptWarnings(const char* name, const char* text, size_t size);
// The same for a script read back from an archive, in UTF-8, which was `stored` so.
size_t ReportScriptWarnings(const char* name, const char* text, size_t size, StoredEncoding stored);

// Reads the script file `path` and reports its warnings; false when the file cannot be read (the
// maker then says so as for any comment file).
bool CheckScriptFile(const char* path, size_t* warnings);
