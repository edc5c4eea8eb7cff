// Paths and names: taking them apart, making stored names safe, advancing volume names.
// All functions work on zero-terminated strings in place or return pointers into their input.
#pragma once

#include "platform/Types.h"

inline bool IsSeparator(int c) { return c == '\\' || c == '/'; }
inline bool IsDriveColon(int c) { return c == ':'; }

char* NamePart(const char* path);
wchar16* NamePartW(const wchar16* path);
char* LastChar(const char* s);
void CopyDirPart(const char* path, char* dst);
void StripName(char* path);
void AppendSeparator(char* path);
char* Extension(const char* path);
bool HasExtension(const char* path, const char* ext);
bool HasWildcards(const char* name8, const wchar16* name16);
// Keeps every stored path inside the destination: drops drive letters, server and share
// prefixes, leading separators and dots, and everything up to the last enclosed parent reference.
char* SafeRelativePath(char* path, char* dst);
wchar16* SafeRelativePathW(wchar16* path, wchar16* dst);
bool IsAcceptableName(const char* name);
void ReplaceBadChars(char* name, bool extended);
char* ForwardToBackSlashes(char* src, char* dst, size_t capacity);
// `path` for a message: every separator as this system's users write it ('/' on POSIX, where the
// engine's '\' would read as part of a name; '\' on Windows). Cut to fit `capacity` bytes.
void ShownPath(const char* path, char* out, size_t capacity);
// The same as a value, for a message argument: Format(..., ShownPathText(name).text).
struct ShownPathText {
  explicit ShownPathText(const char* path) { ShownPath(path, text, sizeof text); }
  char text[kNameSize];
};
bool StartsWithDrive(const char* path);
void RootOf(const char* src, char* dst);
uint32_t SplitVersionSuffix(char* name8, wchar16* name16, bool cut);
void FullPathOf(const char* src, char* dst);
char* VolumeNumberEnd(char* name);
void AdvanceVolumeName(char* name, bool oldStyle);
