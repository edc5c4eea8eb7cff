// Operations on names on disk: removal, attributes, folders, renames, the current folder, times
// set by name and full paths.
#include "platform/win32/Win32Api.h"

namespace os {

bool RemoveFile(const char* name8, const wchar16* name16) {
  if (win32::UseWideName(name16)) return ::DeleteFileW(win32::Wide(name16)) != FALSE;
  return name8 != nullptr && ::DeleteFileA(name8) != FALSE;
}

uint32_t ReadAttributes(const char* name8, const wchar16* name16) {
  if (win32::UseWideName(name16)) return ::GetFileAttributesW(win32::Wide(name16));
  if (name8 == nullptr) return kNoAttributes;
  return ::GetFileAttributesA(name8);  // INVALID_FILE_ATTRIBUTES is kNoAttributes
}

bool IsLink(const char* name8, const wchar16* name16) {
  uint32_t attributes = ReadAttributes(name8, name16);
  return attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool WriteAttributes(const char* name8, const wchar16* name16, uint32_t attributes) {
  // Attributes are for files this program wrote, never for a link's target.
  if (IsLink(name8, name16)) return false;
  if (win32::UseWideName(name16))
    return ::SetFileAttributesW(win32::Wide(name16), attributes) != FALSE;
  return name8 != nullptr && ::SetFileAttributesA(name8, attributes) != FALSE;
}

int CreateDirectory(const char* name8, const wchar16* name16) {
  BOOL ok;
  if (win32::UseWideName(name16)) {
    ok = ::CreateDirectoryW(win32::Wide(name16), nullptr);
  } else {
    if (name8 == nullptr) return 1;
    ok = ::CreateDirectoryA(name8, nullptr);
  }
  if (ok) return 0;
  DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 2 : 1;
}

bool MoveFile(const char* from8, const char* to8) { return ::MoveFileA(from8, to8) != FALSE; }

bool SetCurrentFolder(const char* path8, const wchar16* path16) {
  if (win32::UseWideName(path16)) return ::SetCurrentDirectoryW(win32::Wide(path16)) != FALSE;
  return path8 != nullptr && ::SetCurrentDirectoryA(path8) != FALSE;
}

bool WritePosixMode(const char*, const wchar16*, uint32_t) {
  // A POSIX mode means nothing here: such entries get plain attributes from the reader.
  return false;
}

bool SetTimesByName(const char* name8, const FileTime* creation, const FileTime* access,
                    const FileTime* write) {
  // Backup semantics is what lets a folder be opened at all; others may keep it open meanwhile.
  HANDLE handle = ::CreateFileA(name8, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool ok = SetFileTimes(win32::FromHandle(handle), creation, access, write);
  ::CloseHandle(handle);
  return ok;
}

bool FullPath(const char* src, char* dst, size_t capacity) {
  char full[kNameSize];
  DWORD length = ::GetFullPathNameA(src, kNameSize, full, nullptr);
  // A result as long as the buffer or longer is the size it would need, not a path.
  if (length == 0 || length >= kNameSize || length >= capacity) return false;
  MemCopy(dst, full, length + 1);
  return true;
}

}  // namespace os
