// What the module takes from the C++ and C runtimes, replaced by smaller equivalents. Linked
// into zebsfx.exe only; the tests keep the ordinary runtime.
//
// The library's nothrow `operator new` is built on the throwing one, and that drags in the
// exception machinery, the unwinder, its thread support and the name demangler of the verbose
// terminate handler: about half of the module. Memory comes from the process heap like every
// other allocation of the engine.
//
// The C++ library also makes printf-style formatting use mingw's own C99 implementation (with
// floating-point conversion). The engine formats only %s, %d, %u, %x and %c and copes with the
// system runtime's answer for a cut text (-1), so the system's implementation serves.
#include <cstdarg>
#include <cstdio>
#include <new>

#include "platform/Memory.h"

void* operator new(size_t size) {
  void* block = Alloc(size != 0 ? size : 1);
  if (block == nullptr) RaiseOutOfMemory();
  return block;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Alloc(size != 0 ? size : 1); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return Alloc(size != 0 ? size : 1);
}
void operator delete(void* block) noexcept { Free(block); }
void operator delete[](void* block) noexcept { Free(block); }
void operator delete(void* block, size_t) noexcept { Free(block); }
void operator delete[](void* block, size_t) noexcept { Free(block); }

// <cstdio> declares the system runtime's _vsnprintf (imported from msvcrt).
extern "C" int __mingw_vsnprintf(char* buffer, size_t count, const char* format, va_list args) {
  return _vsnprintf(buffer, count, format, args);
}

