/*
 * Opens an input and checks the opened handle, not the name, so the file tested is the one that
 * will be read. A handle that fails the check is closed before kInvalid is returned.
 */
#include "pack/InputFile.h"

#include "platform/OsBackend.h"

#ifdef _WIN32

intptr_t OpenInputFile(const char* name8, const wchar16* name16) {
  intptr_t handle = os::OpenFile(name8, name16, false, true);
  if (handle != os::kInvalid && os::IsCharOrPipe(handle)) {
    os::CloseFile(handle);
    return os::kInvalid;
  }
  return handle;
}

#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/PosixSupport.h"

// The POSIX backend's handles are file descriptors, so a descriptor opened here without
// blocking works with its read and close.
intptr_t OpenInputFile(const char* name8, const wchar16* name16) {
  char native[posix::kNativeSize];
  if (!posix::NativeName(name8, name16, native, sizeof native)) return os::kInvalid;
  int fd;
  do {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before its type could
    // be checked.
    fd = open(native, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return os::kInvalid;
  struct stat info;
  int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return os::kInvalid;
  }
  return fd;
}

#endif
