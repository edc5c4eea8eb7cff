// All dynamic memory comes from the process's default heap.
#include "platform/win32/Win32Api.h"

namespace os {

void* AllocBlock(size_t size) { return ::HeapAlloc(::GetProcessHeap(), 0, size); }

void* ResizeBlock(void* block, size_t size) {
  return ::HeapReAlloc(::GetProcessHeap(), 0, block, size);
}

void FreeBlock(void* block) { ::HeapFree(::GetProcessHeap(), 0, block); }

// Large pages need a privilege that ordinary users lack; the heap's pages stay as they are.
void AdviseScatteredUse(void*, size_t) {}

}  // namespace os
