// What a Shortcut line names: the program and its arguments in the source, and where the link
// file goes under the special folder.
#pragma once

#include "platform/Types.h"

// Whether a file or folder of this name (relative to the current folder) exists.
typedef bool (*NameExists)(const char* name);

// Separates the source into target and arguments (both `size` bytes, terminated). A quoted source
// ends at its closing quote; an unquoted one that names nothing existing is cut at the last blank
// or slash whose prefix exists.
void SplitShortcutSource(const char* source, NameExists exists, char* target, char* arguments,
                         size_t size);

// The link file's path below `specialFolder`: the sub-folder (kept inside the special folder: no
// drive, no root, no "..") and the name part of `name`, or of the source as written when `name`
// is empty, with ".lnk" appended unless it ends so already. False when nothing usable is left of
// the name or the path does not fit `size`.
bool MakeLinkPath(const char* specialFolder, const char* folder, const char* name,
                  const char* source, char* linkPath, size_t size);
