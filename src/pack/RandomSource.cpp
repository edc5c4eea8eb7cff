/*
 * Fills a buffer from the system's random generator, RtlGenRandom on Windows and /dev/urandom
 * elsewhere, looping until every byte is placed or a call fails.
 */
#include "pack/RandomSource.h"

#ifdef _WIN32
#include <windows.h>

// RtlGenRandom: exported by advapi32 under this name since Windows XP, without a header.
extern "C" BOOLEAN NTAPI SystemFunction036(PVOID buffer, ULONG length);

bool FillRandom(uint8_t* data, size_t size) {
  while (size > 0) {
    // A size_t can exceed a ULONG, so the length is capped before the cast.
    ULONG piece = size > 0x10000 ? 0x10000 : static_cast<ULONG>(size);
    if (!SystemFunction036(data, piece)) return false;
    data += piece;
    size -= piece;
  }
  return true;
}

#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool FillRandom(uint8_t* data, size_t size) {
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  while (size > 0) {
    ssize_t got = read(fd, data, size);
    if (got < 0 && errno == EINTR) continue;
    // End of file counts as failure too, since looping on would never finish.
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

#endif
