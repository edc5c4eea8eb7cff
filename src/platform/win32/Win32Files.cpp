// Open files over Win32 handles. Reads and writes go straight to the system with the caller's
// buffer; files are opened with the sequential-scan hint because archives and outputs are read
// and written front to back.
#include "platform/FailureHook.h"
#include "platform/win32/Win32Api.h"

using win32::FromHandle;
using win32::ToHandle;

namespace os {

namespace {

intptr_t OpenByPair(const char* name8, const wchar16* name16, DWORD access, DWORD sharing,
                    DWORD disposition, DWORD flags) {
  win32::WideName name(name8, name16);
  if (name.get() == nullptr) return kInvalid;
  HANDLE handle = ::CreateFileW(name.get(), access, sharing, nullptr, disposition, flags, nullptr);
  return FromHandle(handle);  // INVALID_HANDLE_VALUE is kInvalid
}

}  // namespace

intptr_t OpenFile(const char* name8, const wchar16* name16, bool forUpdate, bool shareWrite) {
  DWORD access = GENERIC_READ | (forUpdate ? GENERIC_WRITE : 0);
  DWORD sharing = FILE_SHARE_READ | (shareWrite ? FILE_SHARE_WRITE : 0);
  return OpenByPair(name8, name16, access, sharing, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
}

intptr_t CreateFile(const char* name8, const wchar16* name16) {
  // Writing through a symbolic link or junction would change a file anywhere on the system; the
  // link itself is removed instead (a folder link by RemoveDirectory, which leaves its target).
  uint32_t attributes = ReadAttributes(name8, name16);
  if (attributes != kNoAttributes && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    bool removed;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      win32::WideName name(name8, name16);
      removed = name.get() != nullptr && ::RemoveDirectoryW(name.get()) != FALSE;
    } else {
      removed = RemoveFile(name8, name16);
    }
    if (!removed) return kInvalid;
  }
  return OpenByPair(name8, name16, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS,
                    FILE_FLAG_OPEN_REPARSE_POINT);
}

bool IdentityOfHandle(intptr_t handle, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION info;
  if (::GetFileInformationByHandle(ToHandle(handle), &info) == FALSE) return false;
  identity->device = info.dwVolumeSerialNumber;
  identity->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

bool IdentityOfName(const char* name8, const wchar16* name16, FileIdentity* identity,
                    bool followLinks) {
  // No access is needed to ask who a file is; backup semantics opens folders too.
  intptr_t handle = OpenByPair(name8, name16, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT));
  if (handle == kInvalid) return false;
  bool ok = IdentityOfHandle(handle, identity);
  ::CloseHandle(ToHandle(handle));
  return ok;
}

intptr_t OpenRegularFile(const char* name8, const wchar16* name16) {
  intptr_t handle = OpenFile(name8, name16, false, true);
  if (handle != kInvalid && IsCharOrPipe(handle)) {
    CloseFile(handle);
    return kInvalid;
  }
  return handle;
}

intptr_t DuplicateStandardOutput() {
  HANDLE copy = nullptr;
  HANDLE process = ::GetCurrentProcess();
  if (!::DuplicateHandle(process, ::GetStdHandle(STD_OUTPUT_HANDLE), process, &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    return kInvalid;
  }
  return reinterpret_cast<intptr_t>(copy);
}

bool CloseFile(intptr_t handle) { return ::CloseHandle(ToHandle(handle)) != FALSE; }

namespace {

// A wait on a pipe or console that the break handler cancelled (CancelSynchronousIo) ends when
// the user asked to stop; anything else is a failure as it stands.
bool Retry() { return ::GetLastError() == ERROR_OPERATION_ABORTED && !Failures().StopWaiting(); }

}  // namespace

int ReadFile(intptr_t handle, void* buffer, int count) {
  if (count < 0) return -1;
  DWORD read = 0;
  while (!::ReadFile(ToHandle(handle), buffer, static_cast<DWORD>(count), &read, nullptr)) {
    if (!Retry()) return -1;
  }
  return static_cast<int>(read);
}

bool WriteFile(intptr_t handle, const void* buffer, uint32_t count, uint32_t* written) {
  DWORD done = 0;
  BOOL ok = ::WriteFile(ToHandle(handle), buffer, count, &done, nullptr);
  // Tried again only when nothing of it was written.
  while (!ok && done == 0 && Retry()) ok = ::WriteFile(ToHandle(handle), buffer, count, &done, nullptr);
  if (written != nullptr) *written = done;
  return ok && done == count;
}

bool SeekFile(intptr_t handle, int64_t offset, int origin, int64_t* newPosition) {
  LONG low = static_cast<LONG>(static_cast<uint32_t>(offset));
  LONG high = static_cast<LONG>(static_cast<uint64_t>(offset) >> 32);
  // All ones is also a valid low half, so only a cleared-then-set error code tells failure.
  ::SetLastError(NO_ERROR);
  DWORD result = ::SetFilePointer(ToHandle(handle), low, &high, static_cast<DWORD>(origin));
  if (result == INVALID_SET_FILE_POINTER && ::GetLastError() != NO_ERROR) return false;
  if (newPosition != nullptr)
    *newPosition = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) |
                                        result);
  return true;
}

bool SetEndOfFile(intptr_t handle) { return ::SetEndOfFile(ToHandle(handle)) != FALSE; }

bool SetFileTimes(intptr_t handle, const FileTime* creation, const FileTime* access,
                  const FileTime* write) {
  FILETIME c, a, w;
  if (creation != nullptr) c = win32::ToFiletime(*creation);
  if (access != nullptr) a = win32::ToFiletime(*access);
  if (write != nullptr) w = win32::ToFiletime(*write);
  return ::SetFileTime(ToHandle(handle), creation ? &c : nullptr, access ? &a : nullptr,
                       write ? &w : nullptr) != FALSE;
}

bool IsCharOrPipe(intptr_t handle) {
  if (handle == kInvalid) return false;
  DWORD type = ::GetFileType(ToHandle(handle));
  return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

}  // namespace os
