// CRC-32 by folding 512-bit registers (VPCLMULQDQ with AVX-512): four registers fold 256 bytes
// per step, four times the stride of the 128-bit folding, which stored copies need to keep pace
// with the kernel's own copy. The four registers are folded into one, whose 64 bytes carry the
// same remainder as everything read; the 128-bit path reduces them. Builds for size leave it out.
#include "platform/Crc32Backend.h"

#if (defined(__i386__) || defined(__x86_64__)) && !defined(__OPTIMIZE_SIZE__)
#include <cpuid.h>
#include <immintrin.h>

namespace {

// Bits of XCR0: the SSE, AVX and three AVX-512 register states, all saved by the system.
constexpr unsigned kZmmStateMask = 0xE6;

bool SystemSavesZmmState() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || (ecx & bit_OSXSAVE) == 0) return false;
  unsigned low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (low & kZmmStateMask) == kZmmStateMask;
}

// Reflected x^(2048+32) and x^(2048-32) fold each lane over 256 bytes; x^(512+32) and
// x^(512-32) fold one register onto the next; each pair repeated for the four lanes.
alignas(64) const uint64_t kFoldSixteen[8] = {0x011542778a, 0x01322d1430, 0x011542778a, 0x01322d1430,
                                              0x011542778a, 0x01322d1430, 0x011542778a, 0x01322d1430};
alignas(64) const uint64_t kFoldFour[8] = {0x0154442bd4, 0x01c6e41596, 0x0154442bd4, 0x01c6e41596,
                                           0x0154442bd4, 0x01c6e41596, 0x0154442bd4, 0x01c6e41596};

__attribute__((target("avx512f,vpclmulqdq"))) inline __m512i FoldWide(__m512i lane, __m512i k,
                                                                      __m512i next) {
  __m512i low = _mm512_clmulepi64_epi128(lane, k, 0x00);
  __m512i high = _mm512_clmulepi64_epi128(lane, k, 0x11);
  return _mm512_ternarylogic_epi64(low, high, next, 0x96);  // three-way exclusive or
}

}  // namespace

bool Crc32WideFoldingAvailable() {
  static int known = -1;
  if (known < 0) {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    known = 0;
    if (Crc32FoldingAvailable() && __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) &&
        (ebx & bit_AVX512F) != 0 && (ecx & bit_VPCLMULQDQ) != 0 && SystemSavesZmmState()) {
      known = 1;
    }
  }
  return known == 1;
}

__attribute__((target("avx512f,vpclmulqdq")))
uint32_t Crc32WideFolding(uint32_t crc, const uint8_t* data, size_t size) {
  __m512i x1 = _mm512_xor_si512(_mm512_loadu_si512(data),
                                _mm512_zextsi128_si512(_mm_cvtsi32_si128(int(crc))));
  __m512i x2 = _mm512_loadu_si512(data + 64);
  __m512i x3 = _mm512_loadu_si512(data + 128);
  __m512i x4 = _mm512_loadu_si512(data + 192);
  const uint8_t* p = data + 256;
  size -= 256;

  __m512i k = _mm512_load_si512(kFoldSixteen);
  for (; size >= 256; size -= 256, p += 256) {
    x1 = FoldWide(x1, k, _mm512_loadu_si512(p));
    x2 = FoldWide(x2, k, _mm512_loadu_si512(p + 64));
    x3 = FoldWide(x3, k, _mm512_loadu_si512(p + 128));
    x4 = FoldWide(x4, k, _mm512_loadu_si512(p + 192));
  }

  k = _mm512_load_si512(kFoldFour);
  x1 = FoldWide(x1, k, x2);
  x1 = FoldWide(x1, k, x3);
  x1 = FoldWide(x1, k, x4);
  // The remainder of the 64 bytes from a zero register is the remainder of all the input.
  // Unaligned: not every system's compiler aligns the stack to 64 bytes.
  uint8_t folded[64];
  _mm512_storeu_si512(folded, x1);
  return Crc32Folding(0, folded, sizeof folded);
}

#else

bool Crc32WideFoldingAvailable() { return false; }

uint32_t Crc32WideFolding(uint32_t crc, const uint8_t*, size_t) { return crc; }

#endif
