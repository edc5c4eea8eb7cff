// Files written through to the disk, replaced in one step, and lock files, on Windows.
#include "platform/win32/Win32Api.h"

namespace {

// The attributes that say how a file is shown and indexed. Read-only is not carried over:
// Windows refuses to rename onto a read-only file, so such an archive keeps its old contents,
// and a read-only temporary file could not be removed again after a failure.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Lock files are locked far beyond their data: a byte-range lock on Windows also keeps other
// opens from reading the range, and the record in the file must stay readable.
constexpr DWORD kLockOffsetHigh = 0x40000000u;

using FinalPathFunction = DWORD(WINAPI*)(HANDLE, LPWSTR, DWORD, DWORD);

}  // namespace

using win32::WideName;

namespace os {

intptr_t CreateNewFile(const char* name8) {
  WideName name(name8);
  if (name.get() == nullptr) return kInvalid;
  HANDLE handle = ::CreateFileW(name.get(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  return win32::FromHandle(handle);
}

bool FlushFile(intptr_t handle) { return ::FlushFileBuffers(win32::ToHandle(handle)) != FALSE; }

bool ReplaceFile(const char* from8, const char* to8) {
  // One rename by the file system, which replaces the target in the same step (ReplaceFile
  // would move the old file aside and back in several).
  WideName from(from8), to(to8);
  return from.get() != nullptr && to.get() != nullptr &&
         ::MoveFileExW(from.get(), to.get(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

bool FlushFolderOf(const char*) { return true; }

bool CopyPermissions(const char* from8, const char* to8) {
  WideName from(from8), to(to8);
  if (from.get() == nullptr || to.get() == nullptr) return false;
  DWORD source = ::GetFileAttributesW(from.get());
  DWORD target = ::GetFileAttributesW(to.get());
  if (source == INVALID_FILE_ATTRIBUTES || target == INVALID_FILE_ATTRIBUTES ||
      ((source | target) & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
    return false;
  DWORD wanted = (target & ~kKeptAttributes) | (source & kKeptAttributes);
  if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
  return wanted == target || ::SetFileAttributesW(to.get(), wanted) != FALSE;
}

bool FinalPathOf(const char* name8, char* out, size_t capacity) {
  // Windows Vista and later; without it links cannot be followed by name.
  FinalPathFunction finalPath = reinterpret_cast<FinalPathFunction>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleW")));
  WideName name(name8);
  if (finalPath == nullptr || name.get() == nullptr) return false;
  HANDLE handle = ::CreateFileW(name.get(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  wchar16 path[kNameSize + 8];
  DWORD length = finalPath(handle, win32::Wide(path), kNameSize + 8, 0);  // normalized, with the drive letter
  ::CloseHandle(handle);
  if (length == 0 || length >= kNameSize + 8) return false;
  // The answer is in the long-path form: \\?\C:\dir\name or \\?\UNC\server\share\name.
  const wchar16* start = path;
  const wchar16 kUncPrefix[] = u"\\\\?\\UNC\\";
  if (MemEqual(path, kUncPrefix, 8 * sizeof(wchar16)) == 0) {
    path[6] = '\\';  // \\?\UNC\server becomes \\server
    start = path + 6;
  } else if (MemEqual(path, kUncPrefix, 4 * sizeof(wchar16)) == 0) {
    start = path + 4;
  }
  return ToNarrow(start, out, capacity);
}

intptr_t OpenLockFile(const char* name8) {
  WideName name(name8);
  if (name.get() == nullptr) return kInvalid;
  // Without delete sharing: the file cannot be removed while anyone waits on it.
  HANDLE handle = ::CreateFileW(name.get(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return kInvalid;
  if (::GetFileType(handle) != FILE_TYPE_DISK) {
    ::CloseHandle(handle);
    return kInvalid;
  }
  return win32::FromHandle(handle);
}

int TryLockFile(intptr_t handle) {
  OVERLAPPED where = {};
  where.OffsetHigh = kLockOffsetHigh;
  if (::LockFileEx(win32::ToHandle(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                   1, 0, &where)) {
    return 1;
  }
  DWORD error = ::GetLastError();
  if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return 0;
  return error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ? -2 : -1;
}

void CloseLockFile(intptr_t handle, const char* name8, bool remove) {
  if (handle != kInvalid) ::CloseHandle(win32::ToHandle(handle));
  WideName name(name8);
  if (remove && name.get() != nullptr) ::DeleteFileW(name.get());
}

void Pause(uint32_t milliseconds) { ::Sleep(milliseconds); }

}  // namespace os
