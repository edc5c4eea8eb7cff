#include "unpack/BitInput.h"

#include <cstring>

#include "extract/ErrorReporter.h"
#include "platform/Memory.h"

BitInput::BitInput() {
  buffer = static_cast<uint8_t*>(Alloc(kBufferSize + kSlack));
  if (buffer == nullptr) Errors().OutOfMemory();
  std::memset(buffer, 0, kBufferSize + kSlack);
}

BitInput::~BitInput() { Free(buffer); }
