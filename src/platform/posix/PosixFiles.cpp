// Open files and names on disk for POSIX systems. Names arrive with '\' separators and are made
// native (UTF-8, '/') at this boundary only.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FailureHook.h"
#include "platform/OsBackend.h"
#include "platform/Strings.h"
#include "platform/posix/PosixSupport.h"

namespace {

constexpr mode_t kAnyWrite = S_IWUSR | S_IWGRP | S_IWOTH;

bool StatEntry(const char* native, struct stat* info) {
  // A dangling symbolic link still is an entry of its folder.
  return stat(native, info) == 0 || lstat(native, info) == 0;
}

// Whether a call that failed with `error` is tried again: a signal that interrupted a wait
// (a pipe, a terminal, a FIFO) is, unless the user asked to stop.
bool Retry(int error) { return error == EINTR && !Failures().StopWaiting(); }

}  // namespace

namespace os {

intptr_t OpenFile(const char* name8, const wchar16* name16, bool forUpdate, bool shareWrite) {
  char native[posix::kNativeSize];
  if (!posix::NativeName(name8, name16, native, sizeof native)) return kInvalid;
  // Without blocking, so that a FIFO cannot hold the open until a writer comes; blocking again
  // once it is known to be something else.
  int fd;
  do {
    fd = open(native, (forUpdate ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && Retry(errno));
  if (fd < 0) return kInvalid;
  // Folders open on POSIX; as files they must not. Nor may a FIFO: reading one waits for a
  // writer, and nothing in it can be sought.
  struct stat info;
  int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode) || S_ISFIFO(info.st_mode) || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = S_ISDIR(info.st_mode) ? EISDIR : ENXIO;
    close(fd);
    errno = error;
    return kInvalid;
  }
  // Archives are read front to back.
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd;
}

intptr_t OpenRegularFile(const char* name8, const wchar16* name16) {
  char native[posix::kNativeSize];
  if (!posix::NativeName(name8, name16, native, sizeof native)) return kInvalid;
  // Without blocking, so that a FIFO cannot hold the open; blocking again once it is known to be
  // a plain file.
  int fd;
  do {
    fd = open(native, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && Retry(errno));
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

intptr_t CreateFile(const char* name8, const wchar16* name16) {
  char native[posix::kNativeSize];
  if (!posix::NativeName(name8, name16, native, sizeof native)) return kInvalid;
  // Writing through a link would change a file anywhere on the system; the link goes instead.
  struct stat info;
  if (lstat(native, &info) == 0 && S_ISLNK(info.st_mode) && unlink(native) != 0) return kInvalid;
  int fd;
  do {
    // A link that appeared since is refused rather than followed.
    fd = open(native, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && Retry(errno));
  return fd < 0 ? kInvalid : fd;
}

intptr_t DuplicateStandardOutput() {
  int fd = fcntl(1, F_DUPFD_CLOEXEC, 3);
  return fd < 0 ? kInvalid : fd;
}

bool CloseFile(intptr_t handle) {
  if (handle < 0) return false;
  return close(static_cast<int>(handle)) == 0;
}

int ReadFile(intptr_t handle, void* buffer, int count) {
  if (handle < 0) return -1;
  ssize_t done;
  do {
    done = read(static_cast<int>(handle), buffer, static_cast<size_t>(count));
  } while (done < 0 && Retry(errno));
  return done < 0 ? -1 : static_cast<int>(done);
}

bool WriteFile(intptr_t handle, const void* buffer, uint32_t count, uint32_t* written) {
  *written = 0;
  if (handle < 0) return false;
  const char* bytes = static_cast<const char*>(buffer);
  // A POSIX write may stop early without an error; keep going until all is written or it fails.
  while (*written < count) {
    ssize_t done = write(static_cast<int>(handle), bytes + *written, count - *written);
    if (done < 0 && Retry(errno)) continue;
    if (done <= 0) return false;
    *written += static_cast<uint32_t>(done);
    // A pipe's write that a signal interrupted after some bytes comes back short instead of
    // failing: the wait for the rest gives way to a break request as well.
    if (*written < count && Failures().StopWaiting()) return false;
  }
  return true;
}

bool SeekFile(intptr_t handle, int64_t offset, int origin, int64_t* newPosition) {
  if (handle < 0) return false;
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  off_t result = lseek(static_cast<int>(handle), static_cast<off_t>(offset), whence);
  if (result < 0) return false;
  if (newPosition != nullptr) *newPosition = result;
  return true;
}

bool SetEndOfFile(intptr_t handle) {
  if (handle < 0) return false;
  off_t position = lseek(static_cast<int>(handle), 0, SEEK_CUR);
  return position >= 0 && ftruncate(static_cast<int>(handle), position) == 0;
}

// The access and write times for futimens/utimensat; a missing one is left unchanged.
static void AccessAndWriteTimes(const FileTime* access, const FileTime* write,
                                struct timespec times[2]) {
  times[0].tv_sec = times[1].tv_sec = 0;
  times[0].tv_nsec = times[1].tv_nsec = UTIME_OMIT;
  if (access != nullptr) times[0] = posix::ToTimespec(*access);
  if (write != nullptr) times[1] = posix::ToTimespec(*write);
}

bool SetFileTimes(intptr_t handle, const FileTime* creation, const FileTime* access,
                  const FileTime* write) {
  if (handle < 0) return false;
  // POSIX keeps no settable creation time; the other two keep their 100 ns precision.
  (void)creation;
  struct timespec times[2];
  AccessAndWriteTimes(access, write, times);
  return futimens(static_cast<int>(handle), times) == 0;
}

bool IsCharOrPipe(intptr_t handle) {
  struct stat info;
  if (handle < 0 || fstat(static_cast<int>(handle), &info) != 0) return false;
  return S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}

bool RemoveFile(const char* name8, const wchar16* name16) {
  char native[posix::kNativeSize];
  return posix::NativeName(name8, name16, native, sizeof native) && unlink(native) == 0;
}

uint32_t ReadAttributes(const char* name8, const wchar16* name16) {
  char native[posix::kNativeSize];
  struct stat info;
  if (!posix::NativeName(name8, name16, native, sizeof native) || !StatEntry(native, &info))
    return kNoAttributes;
  if (S_ISDIR(info.st_mode)) return kAttrDirectory;
  uint32_t attributes = 0x20;  // archive
  if ((info.st_mode & kAnyWrite) == 0) attributes |= kAttrReadOnly;
  return attributes;
}

bool WriteAttributes(const char* name8, const wchar16* name16, uint32_t attributes) {
  char native[posix::kNativeSize];
  struct stat info;
  // chmod would follow a link to its target, which may be anyone's file.
  if (!posix::NativeName(name8, name16, native, sizeof native) || lstat(native, &info) != 0 ||
      S_ISLNK(info.st_mode))
    return false;
  // A folder keeps its write permission whatever it is told: on POSIX a read-only folder could
  // not receive the files that are extracted into it.
  if (S_ISDIR(info.st_mode)) return true;
  mode_t mode = info.st_mode & 07777;
  mode_t wanted = (attributes & kAttrReadOnly) != 0 ? (mode & ~kAnyWrite) : (mode | S_IWUSR);
  return wanted == mode || chmod(native, wanted) == 0;
}

bool WritePosixMode(const char* name8, const wchar16* name16, uint32_t mode) {
  // The process's umask can only be read by setting it; it is read once and put back at once.
  static const mode_t kUmask = [] {
    mode_t mask = umask(022);
    umask(mask);
    return mask;
  }();
  char native[posix::kNativeSize];
  struct stat info;
  if (!posix::NativeName(name8, name16, native, sizeof native) || lstat(native, &info) != 0 ||
      S_ISLNK(info.st_mode))
    return false;
  mode_t wanted = static_cast<mode_t>(mode) & 0777 & ~kUmask;
  // As with attributes, a folder stays open to its owner, or extracting into it again (or
  // removing it) would fail.
  if (S_ISDIR(info.st_mode)) wanted |= S_IRWXU;
  return (info.st_mode & 07777) == wanted || chmod(native, wanted) == 0;
}

int CreateDirectory(const char* name8, const wchar16* name16) {
  char native[posix::kNativeSize];
  if (!posix::NativeName(name8, name16, native, sizeof native)) return 1;
  if (mkdir(native, 0777) == 0) return 0;
  return errno == ENOENT || errno == ENOTDIR ? 2 : 1;
}

bool MoveFile(const char* from8, const char* to8) {
  char from[posix::kNativeSize];
  char to[posix::kNativeSize];
  if (!posix::NativeName(from8, nullptr, from, sizeof from) ||
      !posix::NativeName(to8, nullptr, to, sizeof to))
    return false;
  // A move never replaces an existing entry (rename would, silently).
  struct stat info;
  if (lstat(to, &info) == 0) {
    errno = EEXIST;
    return false;
  }
  return rename(from, to) == 0;
}

bool SetCurrentFolder(const char* path8, const wchar16* path16) {
  char native[posix::kNativeSize];
  return posix::NativeName(path8, path16, native, sizeof native) && chdir(native) == 0;
}

bool SetTimesByName(const char* name8, const FileTime* creation, const FileTime* access,
                    const FileTime* write) {
  char native[posix::kNativeSize];
  if (!posix::NativeName(name8, nullptr, native, sizeof native)) return false;
  (void)creation;
  struct timespec times[2];
  AccessAndWriteTimes(access, write, times);
  return utimensat(AT_FDCWD, native, times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool IsLink(const char* name8, const wchar16* name16) {
  char native[posix::kNativeSize];
  struct stat info;
  return posix::NativeName(name8, name16, native, sizeof native) && lstat(native, &info) == 0 &&
         S_ISLNK(info.st_mode);
}

bool IdentityOfHandle(intptr_t handle, FileIdentity* identity) {
  struct stat info;
  if (handle < 0 || fstat(static_cast<int>(handle), &info) != 0) return false;
  identity->device = static_cast<uint64_t>(info.st_dev);
  identity->index = static_cast<uint64_t>(info.st_ino);
  return true;
}

bool IdentityOfName(const char* name8, const wchar16* name16, FileIdentity* identity,
                    bool followLinks) {
  char native[posix::kNativeSize];
  struct stat info;
  if (!posix::NativeName(name8, name16, native, sizeof native) ||
      (followLinks ? stat(native, &info) : lstat(native, &info)) != 0)
    return false;
  identity->device = static_cast<uint64_t>(info.st_dev);
  identity->index = static_cast<uint64_t>(info.st_ino);
  return true;
}

bool FullPath(const char* src, char* dst, size_t capacity) {
  char native[posix::kNativeSize];
  if (src == nullptr || src[0] == 0 || !posix::NativeName(src, nullptr, native, sizeof native))
    return false;
  char joined[2 * posix::kNativeSize];
  size_t length = 0;
  if (native[0] != '/') {
    if (getcwd(joined, posix::kNativeSize) == nullptr) return false;
    length = StrLen(joined);
    joined[length++] = '/';
  }
  StrCopy(joined + length, native);
  // Resolve "." and ".." by text, as a full-path query does, without asking whether the
  // entries exist. The result uses the engine's separator.
  char result[2 * posix::kNativeSize];
  size_t out = 0;
  const char* p = joined;
  while (*p != 0) {
    while (*p == '/') ++p;
    const char* start = p;
    while (*p != 0 && *p != '/') ++p;
    size_t part = static_cast<size_t>(p - start);
    if (part == 0 || (part == 1 && start[0] == '.')) continue;
    if (part == 2 && start[0] == '.' && start[1] == '.') {
      while (out > 0 && result[out - 1] != '\\') --out;
      if (out > 0) --out;
      continue;
    }
    result[out++] = '\\';
    MemCopy(result + out, start, part);
    out += part;
  }
  if (out == 0) result[out++] = '\\';
  // A trailing separator of the input stays, as it does on other systems.
  size_t inputLength = StrLen(native);
  if (inputLength > 0 && native[inputLength - 1] == '/' && result[out - 1] != '\\')
    result[out++] = '\\';
  result[out] = 0;
  if (out + 1 > capacity) return false;
  MemCopy(dst, result, out + 1);
  return true;
}

}  // namespace os
