// Heap blocks from the C library, which is this system's process heap.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "platform/OsBackend.h"

namespace os {

void* AllocBlock(size_t size) { return std::malloc(size); }

void* ResizeBlock(void* block, size_t size) { return std::realloc(block, size); }

void FreeBlock(void* block) { std::free(block); }

// Where transparent huge pages are left to the program's request, an arena of tens of MiB
// otherwise spends much of its time in page-table walks. The advice covers the whole pages
// inside the block only; the system ignores it where it has no huge pages.
void AdviseScatteredUse(void* block, size_t size) {
#ifdef MADV_HUGEPAGE
  uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  uintptr_t start = (uintptr_t(block) + page - 1) & ~(page - 1);
  uintptr_t end = (uintptr_t(block) + size) & ~(page - 1);
  if (end > start) (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
  (void)block;
  (void)size;
#endif
}

}  // namespace os
