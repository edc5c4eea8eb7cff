// Attributes an archive keeps, and random bytes, on POSIX systems.
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/OsBackend.h"

namespace os {

uint32_t AttributesToStore(uint32_t attributes, bool isDirectory) {
  return (attributes & kAttrReadOnly) | (isDirectory ? 0 : 0x20);
}

bool FillRandom(uint8_t* data, size_t size) {
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  while (size > 0) {
    ssize_t got = read(fd, data, size);
    // A signal may interrupt the read before any byte arrives; that is no failure, so it is tried
    // again.
    if (got < 0 && errno == EINTR) continue;
    // End of file counts as failure too, or the loop would never end. The buffer may then be
    // partly filled.
    if (got <= 0) {
      ok = false;
      break;
    }
    data += got;
    size -= static_cast<size_t>(got);
  }
  close(fd);
  return ok;
}

}  // namespace os
