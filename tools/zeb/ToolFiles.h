// Files that the tool itself opens through the C library (a script, a password file, a module to
// look at), named in the tool's text, UTF-8, on every system: on Windows through the wide
// functions, which take any name.
#pragma once

#include <cstdio>
#include <string>

std::FILE* OpenForReading(const char* path);
// The type and permission bits of `path` (st_mode, following links); false when it is not there
// or cannot be asked.
bool FileMode(const char* path, unsigned* mode);
// The value of an environment variable in UTF-8; false when it is not set.
bool EnvironmentValue(const char* name, std::string* value);
