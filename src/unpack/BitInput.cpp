/*
 * Owns the buffer from Alloc to Free; the null check must precede the memset.
 */
#include "unpack/BitInput.h"

#include <cstring>

#include "platform/Memory.h"

BitInput::BitInput() {
  buffer = static_cast<uint8_t*>(Alloc(kBufferSize + kSlack));
  if (buffer == nullptr) RaiseOutOfMemory();
  std::memset(buffer, 0, kBufferSize + kSlack);
}

BitInput::~BitInput() { Free(buffer); }
