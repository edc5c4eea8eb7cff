// What the module takes from the C++ and C runtimes, replaced by smaller equivalents. Linked
// into zebsfx.exe only; the tests keep the ordinary runtime.
//
// The module starts at its own entry (SfxMain.cpp), not in the C runtime's start-up code: that
// code parses an argument vector, sets up thread-local callbacks, runtime relocations, a console
// error reporter and floating-point state, none of which the module uses (about 9 KB of it, with
// the sections and imports it needs). What the module does need of it, the constructors and
// destructors of objects with static storage, is here.
//
// The library's nothrow `operator new` is built on the throwing one, and that drags in the
// exception machinery, the unwinder, its thread support and the name demangler of the verbose
// terminate handler: about half of the module. Memory comes from the process heap like every
// other allocation of the engine.
//
// The C++ library also makes printf-style formatting use mingw's own C99 implementation (with
// floating-point conversion). The engine formats only %s, %d, %u, %x and %c and copes with the
// system runtime's answer for a cut text (-1), so the system's implementation serves.
#include "sfx/win32/ModuleRuntime.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/Memory.h"
#include "sfx/win32/BitwiseDivision.h"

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

#if defined(__i386__)
// A 32-bit build divides 64-bit numbers with two library routines of 750 bytes. The module does so
// only to show progress and sizes, where a bit at a time is fast enough. (This file is compiled
// without link-time optimisation: the compiler calls these after it, so they must be ordinary.)
extern "C" uint64_t __udivmoddi4(uint64_t dividend, uint64_t divisor, uint64_t* remainder) {
  return DivideBitwise(dividend, divisor, remainder);
}
extern "C" uint64_t __udivdi3(uint64_t dividend, uint64_t divisor) {
  return DivideBitwise(dividend, divisor, nullptr);
}
extern "C" uint64_t __umoddi3(uint64_t dividend, uint64_t divisor) {
  uint64_t remainder;
  DivideBitwise(dividend, divisor, &remainder);
  return remainder;
}
#endif

// <cstdio> declares the system runtime's _vsnprintf (imported from msvcrt).
extern "C" int __mingw_vsnprintf(char* buffer, size_t count, const char* format, va_list args) {
  return _vsnprintf(buffer, count, format, args);
}

// The linker lays out the constructor list as -1, the constructors, 0; they run last first, as
// the C runtime runs them.
extern "C" void (*__CTOR_LIST__[])();

void RunStaticConstructors() {
  size_t count = 0;
  while (__CTOR_LIST__[count + 1] != nullptr) ++count;
  for (; count > 0; --count) __CTOR_LIST__[count]();
}

namespace {

// The module registers one destructor per object with static storage, fewer than ten today.
constexpr int kMaxExitHandlers = 32;
void (*exitHandlers[kMaxExitHandlers])();
int exitHandlerCount;

}  // namespace

extern "C" int atexit(void (*handler)()) {
  if (exitHandlerCount == kMaxExitHandlers) return -1;
  exitHandlers[exitHandlerCount++] = handler;
  return 0;
}

void RunExitHandlers() {
  while (exitHandlerCount > 0) exitHandlers[--exitHandlerCount]();
}
