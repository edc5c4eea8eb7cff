// Opening an input of the maker for reading. Only plain files qualify: a FIFO would block the
// run on open, a device would never end.
#pragma once

#include "platform/Types.h"

// A handle for os::ReadFile / os::CloseFile, or os::kInvalid when the file cannot be opened or is
// not a plain file.
intptr_t OpenInputFile(const char* name8, const wchar16* name16);
