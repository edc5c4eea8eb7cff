// Files written through to the disk, replaced in one step, and lock files, on POSIX systems.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/OsBackend.h"
#include "platform/Strings.h"
#include "platform/posix/PosixSupport.h"

namespace os {

intptr_t CreateNewFile(const char* name8) {
  char native[posix::kNativeSize];
  if (!posix::NativeName(name8, nullptr, native, sizeof native)) return kInvalid;
  int fd;
  do {
    fd = open(native, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd < 0 ? kInvalid : fd;
}

bool FlushFile(intptr_t handle) {
  if (handle < 0) return false;
  int result;
  do {
    result = fsync(static_cast<int>(handle));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool ReplaceFile(const char* from8, const char* to8) {
  char from[posix::kNativeSize];
  char to[posix::kNativeSize];
  return posix::NativeName(from8, nullptr, from, sizeof from) &&
         posix::NativeName(to8, nullptr, to, sizeof to) && rename(from, to) == 0;
}

bool FlushFolderOf(const char* name8) {
  char native[posix::kNativeSize];
  if (!posix::NativeName(name8, nullptr, native, sizeof native)) return false;
  char* slash = StrFindLast(native, '/');
  if (slash == nullptr) {
    StrCopy(native, ".");
  } else if (slash == native) {
    native[1] = 0;
  } else {
    *slash = 0;
  }
  int fd = open(native, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // Some file systems cannot flush a folder (EINVAL); their renames are as lasting as they get.
  bool ok = fsync(fd) == 0 || errno == EINVAL;
  close(fd);
  return ok;
}

bool CopyPermissions(const char* from8, const char* to8) {
  char from[posix::kNativeSize];
  char to[posix::kNativeSize];
  struct stat source, target;
  if (!posix::NativeName(from8, nullptr, from, sizeof from) ||
      !posix::NativeName(to8, nullptr, to, sizeof to) || lstat(from, &source) != 0 ||
      lstat(to, &target) != 0 || !S_ISREG(source.st_mode) || !S_ISREG(target.st_mode))
    return false;
  // The group decides whom the group bits let in, so it goes first. Only an administrator may
  // give a file to another owner; a file that cannot keep its group gets no group bits, so that
  // nobody gains access the old file did not give.
  mode_t mode = source.st_mode & 0777;
  if ((source.st_uid != target.st_uid || source.st_gid != target.st_gid) &&
      lchown(to, source.st_uid, source.st_gid) != 0 &&
      lchown(to, static_cast<uid_t>(-1), source.st_gid) != 0 && source.st_gid != target.st_gid) {
    mode &= ~static_cast<mode_t>(S_IRWXG);
  }
  return chmod(to, mode) == 0;
}

bool FinalPathOf(const char* name8, char* out, size_t capacity) {
  char native[posix::kNativeSize];
  if (!posix::NativeName(name8, nullptr, native, sizeof native)) return false;
  char* resolved = realpath(native, nullptr);
  if (resolved == nullptr) return false;
  size_t length = StrLen(resolved);
  bool fits = length + 1 <= capacity;
  if (fits) {
    // Names handed back use the engine's separator.
    for (size_t i = 0; i <= length; ++i) out[i] = resolved[i] == '/' ? '\\' : resolved[i];
  }
  std::free(resolved);
  return fits;
}

intptr_t OpenLockFile(const char* name8) {
  char native[posix::kNativeSize];
  if (!posix::NativeName(name8, nullptr, native, sizeof native)) return kInvalid;
  int fd;
  do {
    // Without blocking, so that a FIFO under the name cannot hold the open.
    fd = open(native, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return kInvalid;
  struct stat info;
  int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return kInvalid;
  }
  return fd;
}

int TryLockFile(intptr_t handle) {
  if (handle < 0) return -1;
  // flock locks belong to the open file, not to the process: a second open in this process
  // waits as another process would, and the lock goes with the last descriptor of the open.
  for (;;) {
    if (flock(static_cast<int>(handle), LOCK_EX | LOCK_NB) == 0) return 1;
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK || errno == EAGAIN) return 0;
    // Some network and user-space file systems keep no locks at all.
    return errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP || errno == ENOSYS ? -2 : -1;
  }
}

void CloseLockFile(intptr_t handle, const char* name8, bool remove) {
  char native[posix::kNativeSize];
  if (remove && posix::NativeName(name8, nullptr, native, sizeof native)) unlink(native);
  if (handle >= 0) close(static_cast<int>(handle));
}

void Pause(uint32_t milliseconds) {
  struct timespec wait;
  wait.tv_sec = static_cast<time_t>(milliseconds / 1000);
  wait.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  // A signal ends the pause early; the caller checks for a break and pauses again.
  nanosleep(&wait, nullptr);
}

}  // namespace os
