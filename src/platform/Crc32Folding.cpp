// CRC-32 by carry-less multiplication: four 128-bit lanes fold 64 bytes per step, then fold into
// one lane, down to 64 bits, and a Barrett reduction gives the 32-bit remainder. All constants
// are powers of x modulo the bit-reflected polynomial, so the result equals the table path's at
// every length. Chosen at run time, with its own target attribute, so that the code runs on
// processors without PCLMULQDQ.
#include "platform/Crc32Backend.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <emmintrin.h>
#include <wmmintrin.h>

bool Crc32FoldingAvailable() {
  static int known = -1;
  if (known < 0) {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    known = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
      known = (ecx & bit_PCLMUL) != 0 && (edx & bit_SSE2) != 0 ? 1 : 0;
    }
  }
  return known == 1;
}

namespace {

// Reflected constants: x^(4*128+32), x^(4*128-32) fold four lanes; x^(128+32), x^(128-32) fold
// one; x^64 folds 96 bits to 64; then the polynomial and its Barrett quotient x^64 / P.
alignas(16) const uint64_t kFoldFour[2] = {0x0154442bd4ULL, 0x01c6e41596ULL};
alignas(16) const uint64_t kFoldOne[2] = {0x01751997d0ULL, 0x00ccaa009eULL};
alignas(16) const uint64_t kFoldHalf[2] = {0x0163cd6124ULL, 0};
alignas(16) const uint64_t kBarrett[2] = {0x01db710641ULL, 0x01f7011641ULL};

// One lane carried 128 bits forward onto the next.
__attribute__((target("pclmul,sse2"))) inline __m128i FoldInto(__m128i lane, __m128i k, __m128i next) {
  __m128i low = _mm_clmulepi64_si128(lane, k, 0x00);
  __m128i high = _mm_clmulepi64_si128(lane, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}

}  // namespace

// force_align_arg_pointer: 32-bit Windows callers only promise 4-byte stack alignment.
__attribute__((target("pclmul,sse2"), force_align_arg_pointer))
uint32_t Crc32Folding(uint32_t crc, const uint8_t* data, size_t size) {
  const __m128i* p = reinterpret_cast<const __m128i*>(data);
  __m128i x1 = _mm_xor_si128(_mm_loadu_si128(p + 0), _mm_cvtsi32_si128(int(crc)));
  __m128i x2 = _mm_loadu_si128(p + 1);
  __m128i x3 = _mm_loadu_si128(p + 2);
  __m128i x4 = _mm_loadu_si128(p + 3);
  p += 4;
  size -= 64;

  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFoldFour));
  for (; size >= 64; size -= 64, p += 4) {
    __m128i l1 = _mm_clmulepi64_si128(x1, k, 0x00), h1 = _mm_clmulepi64_si128(x1, k, 0x11);
    __m128i l2 = _mm_clmulepi64_si128(x2, k, 0x00), h2 = _mm_clmulepi64_si128(x2, k, 0x11);
    __m128i l3 = _mm_clmulepi64_si128(x3, k, 0x00), h3 = _mm_clmulepi64_si128(x3, k, 0x11);
    __m128i l4 = _mm_clmulepi64_si128(x4, k, 0x00), h4 = _mm_clmulepi64_si128(x4, k, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(l1, h1), _mm_loadu_si128(p + 0));
    x2 = _mm_xor_si128(_mm_xor_si128(l2, h2), _mm_loadu_si128(p + 1));
    x3 = _mm_xor_si128(_mm_xor_si128(l3, h3), _mm_loadu_si128(p + 2));
    x4 = _mm_xor_si128(_mm_xor_si128(l4, h4), _mm_loadu_si128(p + 3));
  }

  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFoldOne));
  x1 = FoldInto(x1, k, x2);
  x1 = FoldInto(x1, k, x3);
  x1 = FoldInto(x1, k, x4);
  for (; size >= 16; size -= 16, p++) x1 = FoldInto(x1, k, _mm_loadu_si128(p));

  // 128 bits to 64.
  const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);
  __m128i t = _mm_clmulepi64_si128(x1, k, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFoldHalf));
  t = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x00), t);

  // Barrett reduction to 32 bits.
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
  t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), k, 0x00);
  x1 = _mm_xor_si128(x1, t);
  return uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}

#else

bool Crc32FoldingAvailable() { return false; }

uint32_t Crc32Folding(uint32_t crc, const uint8_t*, size_t) { return crc; }

#endif
