// The folder this program was started from, for files that are built and shipped beside it.
#pragma once

#include <cstddef>

// The folder with a trailing separator into `out`; false when it cannot be told or does not fit.
bool ProgramFolder(char* out, size_t size);
