// Attributes an archive keeps, and random bytes, on Windows.
#include "platform/OsBackend.h"
#include "platform/win32/Win32Api.h"

// RtlGenRandom: exported by advapi32 under this name since Windows XP, without a header.
extern "C" BOOLEAN NTAPI SystemFunction036(PVOID buffer, ULONG length);

namespace os {

uint32_t AttributesToStore(uint32_t attributes, bool isDirectory) {
  (void)isDirectory;
  return attributes & 0x27;  // read-only, hidden, system, archive
}

bool FillRandom(uint8_t* data, size_t size) {
  while (size > 0) {
    ULONG piece = size > 0x10000 ? 0x10000 : static_cast<ULONG>(size);
    if (!SystemFunction036(data, piece)) return false;
    data += piece;
    size -= piece;
  }
  return true;
}

}  // namespace os
