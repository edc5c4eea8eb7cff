// Heap blocks from the C library, which is this system's process heap.
#include <cstdlib>

#include "platform/OsBackend.h"

namespace os {

void* AllocBlock(size_t size) { return std::malloc(size); }

void* ResizeBlock(void* block, size_t size) { return std::realloc(block, size); }

void FreeBlock(void* block) { std::free(block); }

}  // namespace os
