// Operations on names on disk: removal, attributes, folders, renames, the current folder, times
// set by name and full paths.
#include "platform/win32/Win32Api.h"

using win32::WideName;

namespace os {

bool RemoveFile(const char* name8, const wchar16* name16) {
  WideName name(name8, name16);
  return name.get() != nullptr && ::DeleteFileW(name.get()) != FALSE;
}

uint32_t ReadAttributes(const char* name8, const wchar16* name16) {
  WideName name(name8, name16);
  if (name.get() == nullptr) return kNoAttributes;
  return ::GetFileAttributesW(name.get());  // INVALID_FILE_ATTRIBUTES is kNoAttributes
}

bool IsLink(const char* name8, const wchar16* name16) {
  uint32_t attributes = ReadAttributes(name8, name16);
  return attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool WriteAttributes(const char* name8, const wchar16* name16, uint32_t attributes) {
  // Attributes are for files this program wrote, never for a link's target.
  if (IsLink(name8, name16)) return false;
  WideName name(name8, name16);
  return name.get() != nullptr && ::SetFileAttributesW(name.get(), attributes) != FALSE;
}

int CreateDirectory(const char* name8, const wchar16* name16) {
  WideName name(name8, name16);
  if (name.get() == nullptr) return 1;
  if (::CreateDirectoryW(name.get(), nullptr)) return 0;
  DWORD error = ::GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 2 : 1;
}

bool MoveFile(const char* from8, const char* to8) {
  WideName from(from8), to(to8);
  return from.get() != nullptr && to.get() != nullptr && ::MoveFileW(from.get(), to.get()) != FALSE;
}

bool SetCurrentFolder(const char* path8, const wchar16* path16) {
  WideName path(path8, path16);
  return path.get() != nullptr && ::SetCurrentDirectoryW(path.get()) != FALSE;
}

bool WritePosixMode(const char*, const wchar16*, uint32_t) {
  // A POSIX mode means nothing here: such entries get plain attributes from the reader.
  return false;
}

bool SetTimesByName(const char* name8, const FileTime* creation, const FileTime* access,
                    const FileTime* write) {
  WideName name(name8);
  if (name.get() == nullptr) return false;
  // Backup semantics is what lets a folder be opened at all; others may keep it open meanwhile.
  HANDLE handle = ::CreateFileW(name.get(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  bool ok = SetFileTimes(win32::FromHandle(handle), creation, access, write);
  ::CloseHandle(handle);
  return ok;
}

bool FullPath(const char* src, char* dst, size_t capacity) {
  WideName name(src);
  if (name.get() == nullptr) return false;
  wchar16 full[kNameSize];
  DWORD length = ::GetFullPathNameW(name.get(), kNameSize, win32::Wide(full), nullptr);
  // A result as long as the buffer or longer is the size it would need, not a path.
  if (length == 0 || length >= kNameSize) return false;
  return ToNarrow(full, dst, capacity);
}

}  // namespace os
