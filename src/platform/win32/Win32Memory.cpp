// All dynamic memory comes from the process's default heap.
#include "platform/win32/Win32Api.h"

namespace os {

void* AllocBlock(size_t size) { return ::HeapAlloc(::GetProcessHeap(), 0, size); }

void* ResizeBlock(void* block, size_t size) {
  return ::HeapReAlloc(::GetProcessHeap(), 0, block, size);
}

void FreeBlock(void* block) { ::HeapFree(::GetProcessHeap(), 0, block); }

}  // namespace os
