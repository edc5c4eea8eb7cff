// Directory search on POSIX: a pattern's folder part is opened with opendir, its name part
// matched with '*' and '?' (case folded as a file search on other systems does; "*.*" matches
// every name). A name part without wildcards is looked up directly.
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

#include "platform/Memory.h"
#include "platform/OsBackend.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "platform/posix/PosixSupport.h"

namespace {

struct SearchState {
  DIR* dir;             // null for a direct look-up (nothing more to find)
  char folder[posix::kNativeSize];  // native folder, ending in '/' unless empty
  wchar16 widePrefix[kNameSize];    // the pattern's folder part as given
  wchar16 pattern[kNameSize];       // the pattern's name part
};

// Wildcard match over UTF-16 units, letters folded.
bool Matches(const wchar16* pattern, const wchar16* name) {
  const wchar16* star = nullptr;
  const wchar16* resume = nullptr;
  while (*name != 0) {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern != 0 &&
               (*pattern == '?' || posix::FoldCase(*pattern) == posix::FoldCase(*name))) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == 0;
}

bool IsMissing(int error) { return error == ENOENT || error == ENOTDIR; }

// Fills `entry` for the entry `found` (UTF-8) of the search; false when it vanished meanwhile or
// its full name does not fit the name buffers.
bool Fill(const SearchState& state, const char* found, FoundEntry* entry) {
  wchar16 foundWide[kNameSize];
  size_t prefixUnits = StrLenW(state.widePrefix);
  if (!os::AnsiToWide(found, foundWide, kNameSize)) return false;
  if (prefixUnits + StrLenW(foundWide) >= kNameSize) return false;
  StrCopyW(entry->wideName, state.widePrefix);
  StrCopyW(entry->wideName + prefixUnits, foundWide);
  if (!ToNarrow(entry->wideName, entry->name, kNameSize)) return false;

  char native[2 * posix::kNativeSize];
  StrCopy(native, state.folder);
  StrAppend(native, found);
  struct stat info;
  if (stat(native, &info) != 0 && lstat(native, &info) != 0) return false;

  bool directory = S_ISDIR(info.st_mode);
  entry->shortName[0] = 0;  // POSIX has no alternate names
  entry->size = directory ? 0 : static_cast<uint64_t>(info.st_size);
  entry->attributes = directory ? kAttrDirectory : 0x20;
  entry->posixMode = static_cast<uint32_t>(info.st_mode) & (S_IFMT | 07777);
  entry->backslashInName = StrFind(found, '\\') != nullptr;
  if (!directory && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    entry->attributes |= kAttrReadOnly;
  entry->rawWrite = posix::FromTimespec(info.st_mtim);
  entry->rawAccess = posix::FromTimespec(info.st_atim);
  // No portable creation time: the last-write time is the closest stable stand-in.
  entry->rawCreation = entry->rawWrite;
  entry->mtime.FromFileTime(entry->rawWrite);
  entry->ctime.FromFileTime(entry->rawCreation);
  entry->atime.FromFileTime(entry->rawAccess);
  entry->dosTime = entry->mtime.ToDosTime();
  if (IsPlainAsciiW(entry->wideName)) entry->wideName[0] = 0;
  return true;
}

// The next matching entry of an open folder; false at the end (errno tells a failure).
bool NextMatch(SearchState& state, FoundEntry* entry, int* error) {
  *error = 0;
  for (;;) {
    errno = 0;
    struct dirent* item = readdir(state.dir);
    if (item == nullptr) {
      *error = errno;
      return false;
    }
    wchar16 wide[kNameSize];
    if (!os::AnsiToWide(item->d_name, wide, kNameSize)) continue;
    if (!Matches(state.pattern, wide)) continue;
    if (Fill(state, item->d_name, entry)) return true;
  }
}

void Release(SearchState* state) {
  if (state->dir != nullptr) closedir(state->dir);
  Free(state);
}

}  // namespace

namespace os {

intptr_t SearchStep(intptr_t handle, const char* pattern8, const wchar16* pattern16,
                    FoundEntry* entry) {
  if (handle != kInvalid) {
    SearchState* state = reinterpret_cast<SearchState*>(handle);
    int error = 0;
    if (state->dir != nullptr && NextMatch(*state, entry, &error)) return handle;
    // The state stays alive: its owner closes the handle it already holds.
    if (error != 0) entry->error = true;
    return kInvalid;
  }

  wchar16 pattern[kNameSize];
  if (pattern16 != nullptr && pattern16[0] != 0) {
    StrCopyNW(pattern, pattern16, kNameSize - 1);
    pattern[kNameSize - 1] = 0;
  } else if (!ToWide(pattern8 != nullptr ? pattern8 : "", pattern, kNameSize)) {
    entry->error = true;
    return kInvalid;
  }
  SearchState* state = static_cast<SearchState*>(Alloc(sizeof(SearchState)));
  if (state == nullptr) {
    entry->error = true;
    return kInvalid;
  }
  state->dir = nullptr;
  wchar16* namePart = NamePartW(pattern);
  size_t prefixUnits = static_cast<size_t>(namePart - pattern);
  MemCopy(state->widePrefix, pattern, prefixUnits * sizeof(wchar16));
  state->widePrefix[prefixUnits] = 0;
  StrCopyW(state->pattern, namePart);
  if (!posix::NativeName(nullptr, state->widePrefix, state->folder, sizeof state->folder)) {
    entry->error = true;
    Release(state);
    return kInvalid;
  }

  char namePart8[posix::kNativeSize];
  if (state->pattern[0] == 0 || !posix::Utf16ToUtf8(state->pattern, namePart8, sizeof namePart8)) {
    Release(state);
    return kInvalid;
  }
  static const wchar16 kWildcards[] = {'*', '?', 0};
  if (StrFindAnyW(state->pattern, kWildcards) == nullptr) {
    struct stat info;
    char native[2 * posix::kNativeSize];
    StrCopy(native, state->folder);
    StrAppend(native, namePart8);
    if (stat(native, &info) != 0 && lstat(native, &info) != 0) {
      if (!IsMissing(errno)) entry->error = true;
      Release(state);
      return kInvalid;
    }
    if (!Fill(*state, namePart8, entry)) {
      Release(state);
      return kInvalid;
    }
    return reinterpret_cast<intptr_t>(state);
  }

  static const wchar16 kAllFiles[] = {'*', '.', '*', 0};
  if (StrEqualW(state->pattern, kAllFiles) == 0) state->pattern[1] = 0;
  state->dir = opendir(state->folder[0] != 0 ? state->folder : ".");
  if (state->dir == nullptr) {
    if (!IsMissing(errno)) entry->error = true;
    Release(state);
    return kInvalid;
  }
  int error = 0;
  if (!NextMatch(*state, entry, &error)) {
    if (error != 0) entry->error = true;
    Release(state);
    return kInvalid;
  }
  return reinterpret_cast<intptr_t>(state);
}

void CloseSearch(intptr_t handle) {
  if (handle != kInvalid) Release(reinterpret_cast<SearchState*>(handle));
}

}  // namespace os
