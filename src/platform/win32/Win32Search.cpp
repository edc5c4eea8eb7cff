// One step of a directory search with FindFirstFileW/FindNextFileW: the search runs on 16-bit
// names, so that every name is found intact.
#include "platform/Paths.h"
#include "platform/win32/Win32Api.h"

namespace os {

namespace {

// Copies at most `capacity - 1` units and terminates, so an over-long joined name is cut rather
// than written past the buffer.
void CopyBoundedW(wchar16* dst, const wchar16* src, size_t capacity) {
  size_t i = 0;
  for (; i + 1 < capacity && src[i] != 0; ++i) dst[i] = src[i];
  dst[i] = 0;
}

// The pattern's folder part followed by the found name.
void JoinFoundNameW(const wchar16* pattern, const wchar16* found, wchar16* out) {
  size_t folder = static_cast<size_t>(NamePartW(pattern) - pattern);
  if (folder > kNameSize - 1) folder = kNameSize - 1;
  MemCopy(out, pattern, folder * sizeof(wchar16));
  CopyBoundedW(out + folder, found, kNameSize - folder);
}

void FillSizeAndTimes(const WIN32_FIND_DATAW& data, FoundEntry* entry) {
  entry->size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  entry->attributes = data.dwFileAttributes;
  entry->posixMode = 0;
  entry->backslashInName = false;
  entry->rawCreation = win32::FromFiletime(data.ftCreationTime);
  entry->rawAccess = win32::FromFiletime(data.ftLastAccessTime);
  entry->rawWrite = win32::FromFiletime(data.ftLastWriteTime);
  entry->mtime.FromFileTime(entry->rawWrite);
  entry->ctime.FromFileTime(entry->rawCreation);
  entry->atime.FromFileTime(entry->rawAccess);
  entry->dosTime = entry->mtime.ToDosTime();
}

intptr_t StepWide(intptr_t handle, const char* pattern8, const wchar16* pattern16,
                  FoundEntry* entry) {
  wchar16 converted[kNameSize];
  const wchar16* pattern = pattern16;
  if (pattern == nullptr || pattern[0] == 0) {
    if (pattern8 == nullptr || !ToWide(pattern8, converted, kNameSize)) converted[0] = 0;
    pattern = converted;
  }

  WIN32_FIND_DATAW data;
  if (handle == kInvalid) {
    HANDLE found = ::FindFirstFileW(win32::Wide(pattern), &data);
    if (found == INVALID_HANDLE_VALUE) {
      DWORD error = ::GetLastError();
      entry->error = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND &&
                     error != ERROR_NO_MORE_FILES;
      return kInvalid;
    }
    handle = win32::FromHandle(found);
  } else if (!::FindNextFileW(win32::ToHandle(handle), &data)) {
    // The search stays open: the caller owns the handle and closes it with CloseSearch.
    entry->error = ::GetLastError() != ERROR_NO_MORE_FILES;
    return kInvalid;
  }

  JoinFoundNameW(pattern, reinterpret_cast<const wchar16*>(data.cFileName), entry->wideName);
  if (!ToNarrow(entry->wideName, entry->name, kNameSize)) entry->name[0] = 0;
  if (!ToNarrow(reinterpret_cast<const wchar16*>(data.cAlternateFileName), entry->shortName,
                kNameSize))
    entry->shortName[0] = 0;
  FillSizeAndTimes(data, entry);
  if (IsPlainAsciiW(entry->wideName)) entry->wideName[0] = 0;
  return handle;
}

}  // namespace

intptr_t SearchStep(intptr_t handle, const char* pattern8, const wchar16* pattern16,
                    FoundEntry* entry) {
  return StepWide(handle, pattern8, pattern16, entry);
}

void CloseSearch(intptr_t handle) {
  if (handle != kInvalid) ::FindClose(win32::ToHandle(handle));
}

}  // namespace os
