// The module's registry: the program-files folder it reads, the destinations it remembers.
#pragma once

#include "sfx/win32/WindowsApi.h"

#include "platform/Types.h"

// A string value into `out` (always terminated); false when it is absent or no string.
bool ReadRegistryText(HKEY root, const char* key, const char* value, char* out, size_t size);

// SavePath: `path` (`size` bytes, holds the script's path) becomes the destination remembered for
// that script path, if there is one.
void LoadRememberedPath(char* path, size_t size);
// Install: remembers `destination` for the script's path, when the script asks for it.
void SaveRememberedPath(const char* destination);
