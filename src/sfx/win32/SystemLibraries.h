// Libraries the module loads by name come from the system folder and nowhere else: an installer
// run from a downloads folder must never load a DLL that someone placed beside it.
#pragma once

#include "sfx/win32/WindowsApi.h"

// Restricts the process's own library search to the system folder where the system can do that.
// The first step of start-up, before anything may load a library.
void RestrictLibrarySearch();

// Loads `name` (a bare file name such as "riched20.dll") from the system folder only; null when it
// is not there.
HMODULE LoadSystemLibrary(const char* name);

