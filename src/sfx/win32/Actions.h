// What the installation script does to the system once the user has pressed Install: programs
// started, files deleted, links placed, the temporary folder, the remembered destination.
// Each runs on the GUI thread and reports nothing: a failed action is skipped.
#pragma once

#include "platform/Types.h"
#include "sfx/ScriptHost.h"

// Setup (presetup false) and Presetup: `command` as the script wrote it, with the module's
// command-line tail appended. A program that exists relative to the current folder is started
// by its full path. Presetup programs, and Setup programs in temporary mode, are waited for.
void RunProgram(const char* command, bool presetup);

// Delete: what `mask` matches in the current folder (the destination). Masks that reach out of
// it are not carried out; links that match are removed themselves, never what they point to.
void DeleteByMask(const char* mask);

// Shortcut: a shell link in the special folder that the kind names, to the source resolved
// against the current folder.
void CreateScriptShortcut(const ShortcutParameters& parameters);
// One shell link; true when it was saved. `description`, `arguments` and `icon` may be "".
bool CreateShellLink(const char* target, const char* linkPath, const char* description,
                     const char* arguments, const char* icon);

// TempMode: creates a fresh folder "ZebSFX" and a random number under the temporary folder,
// one that did not exist before, and puts its name into `folder` ("" when none could be made).
void CreateTempFolder(char* folder, size_t size);
// Removes that folder with everything in it (never following a link out of it); nothing when
// none was made.
void RemoveTempFolder();

// Removes `path` and, for a folder, everything in it. A symbolic link or junction met on the way
// is removed itself; what it points to is left alone. True when `path` is gone.
bool RemoveTree(const wchar16* path);
