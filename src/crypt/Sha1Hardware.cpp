// SHA-1 compression with the processor's SHA extensions, chosen at run time. The functions carry
// their own target attribute so no global instruction-set flag leaks into the rest of the module.
#include "crypt/Sha1Backend.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>

bool Sha1HardwareAvailable() {
  static int known = -1;
  if (known < 0) {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    known = 0;
    if (__get_cpuid_max(0, nullptr) >= 7 && __get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
      bool ssse3 = (ecx & bit_SSSE3) != 0;
      bool sse41 = (ecx & bit_SSE4_1) != 0;
      __cpuid_count(7, 0, eax, ebx, ecx, edx);
      bool sha = (ebx & bit_SHA) != 0;
      known = ssse3 && sse41 && sha ? 1 : 0;
    }
  }
  return known == 1;
}

// Four rounds per group g (0..19). m[k] holds, in its lanes from high to low, the message words of
// the group it serves; once the schedule is complete m[0..3] hold the words of groups 16..19, which
// is W[64..79]: exactly what an in-place block is left holding. The schedule steps are skipped
// where their result would not be used, so those last four vectors stay intact.
#define ZEB_SHA1_GROUP(g)                                                                  \
  {                                                                                        \
    __m128i& e = ((g) & 1) ? e1 : e0;                                                      \
    __m128i& saved = ((g) & 1) ? e0 : e1;                                                  \
    e = _mm_sha1nexte_epu32(e, m[(g) & 3]);                                                \
    saved = abcd;                                                                          \
    if ((g) <= 18 && (g) >= 3) m[((g) + 1) & 3] = _mm_sha1msg2_epu32(m[((g) + 1) & 3], m[(g) & 3]); \
    abcd = _mm_sha1rnds4_epu32(abcd, e, (g) / 5);                                          \
    if ((g) <= 16 && (g) >= 1) m[((g) + 3) & 3] = _mm_sha1msg1_epu32(m[((g) + 3) & 3], m[(g) & 3]); \
    if ((g) <= 17 && (g) >= 2) m[((g) + 2) & 3] = _mm_xor_si128(m[((g) + 2) & 3], m[(g) & 3]); \
  }

// force_align_arg_pointer: 32-bit Windows callers only promise 4-byte stack alignment.
__attribute__((target("sha,ssse3,sse4.1"), force_align_arg_pointer))
void CompressBlockHardware(uint32_t state[5], uint8_t* bytes, bool preserveInput) {
  const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i eSave = _mm_set_epi32(int(state[4]), 0, 0, 0);
  __m128i abcdSave = abcd;
  __m128i m[4];
  for (int k = 0; k < 4; k++) {
    m[k] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k)), byteSwap);
  }

  // Group 0 adds E directly; every later group folds it in through sha1nexte.
  __m128i e0 = _mm_add_epi32(eSave, m[0]);
  __m128i e1 = abcd;
  abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
  ZEB_SHA1_GROUP(1) ZEB_SHA1_GROUP(2) ZEB_SHA1_GROUP(3) ZEB_SHA1_GROUP(4)
  ZEB_SHA1_GROUP(5) ZEB_SHA1_GROUP(6) ZEB_SHA1_GROUP(7) ZEB_SHA1_GROUP(8)
  ZEB_SHA1_GROUP(9) ZEB_SHA1_GROUP(10) ZEB_SHA1_GROUP(11) ZEB_SHA1_GROUP(12)
  ZEB_SHA1_GROUP(13) ZEB_SHA1_GROUP(14) ZEB_SHA1_GROUP(15) ZEB_SHA1_GROUP(16)
  ZEB_SHA1_GROUP(17) ZEB_SHA1_GROUP(18) ZEB_SHA1_GROUP(19)

  // After group 19 (odd) the ABCD before its rounds sits in e0.
  e0 = _mm_sha1nexte_epu32(e0, eSave);
  abcd = _mm_add_epi32(abcd, abcdSave);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = uint32_t(_mm_extract_epi32(e0, 3));

  if (!preserveInput) {
    // Lanes run high to low; reversing them stores W[64+k] little-endian at bytes 4k.
    for (int k = 0; k < 4; k++) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 16 * k), _mm_shuffle_epi32(m[k], 0x1B));
    }
  }
}

#undef ZEB_SHA1_GROUP

#else

bool Sha1HardwareAvailable() { return false; }

void CompressBlockHardware(uint32_t*, uint8_t*, bool) {}

#endif
