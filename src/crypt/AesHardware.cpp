// AES-128 CBC decryption with AES-NI, chosen at run time so the 32-bit module still runs on
// processors without it. The functions carry their own target attribute instead of a global
// -maes flag, which would let the compiler use the instructions anywhere.
#include "crypt/AesBackend.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <emmintrin.h>
#include <wmmintrin.h>

bool AesHardwareAvailable() {
  static int known = -1;
  if (known < 0) {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    known = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
      bool aes = (ecx & bit_AES) != 0;
      bool sse2 = (edx & bit_SSE2) != 0;
      known = aes && sse2 ? 1 : 0;
    }
  }
  return known == 1;
}

// force_align_arg_pointer: 32-bit Windows callers only promise 4-byte stack alignment, and the
// compiler may spill 16-byte vectors to the stack here.
__attribute__((target("aes,sse2"), force_align_arg_pointer))
void DecryptCbcHardware(const uint8_t* roundKeys, uint8_t chain[16], uint8_t* data, size_t blocks) {
  __m128i k[11];
  for (int r = 0; r < 11; r++) k[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(roundKeys + 16 * r));
  __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
  __m128i* p = reinterpret_cast<__m128i*>(data);

  // CBC decryption has no dependency between blocks except the final XOR, so eight blocks run
  // through the rounds side by side to hide the instruction latency.
  while (blocks >= 8) {
    __m128i c0 = _mm_loadu_si128(p + 0), c1 = _mm_loadu_si128(p + 1);
    __m128i c2 = _mm_loadu_si128(p + 2), c3 = _mm_loadu_si128(p + 3);
    __m128i c4 = _mm_loadu_si128(p + 4), c5 = _mm_loadu_si128(p + 5);
    __m128i c6 = _mm_loadu_si128(p + 6), c7 = _mm_loadu_si128(p + 7);
    __m128i s0 = _mm_xor_si128(c0, k[0]), s1 = _mm_xor_si128(c1, k[0]);
    __m128i s2 = _mm_xor_si128(c2, k[0]), s3 = _mm_xor_si128(c3, k[0]);
    __m128i s4 = _mm_xor_si128(c4, k[0]), s5 = _mm_xor_si128(c5, k[0]);
    __m128i s6 = _mm_xor_si128(c6, k[0]), s7 = _mm_xor_si128(c7, k[0]);
    for (int r = 1; r < 10; r++) {
      s0 = _mm_aesdec_si128(s0, k[r]);
      s1 = _mm_aesdec_si128(s1, k[r]);
      s2 = _mm_aesdec_si128(s2, k[r]);
      s3 = _mm_aesdec_si128(s3, k[r]);
      s4 = _mm_aesdec_si128(s4, k[r]);
      s5 = _mm_aesdec_si128(s5, k[r]);
      s6 = _mm_aesdec_si128(s6, k[r]);
      s7 = _mm_aesdec_si128(s7, k[r]);
    }
    s0 = _mm_aesdeclast_si128(s0, k[10]);
    s1 = _mm_aesdeclast_si128(s1, k[10]);
    s2 = _mm_aesdeclast_si128(s2, k[10]);
    s3 = _mm_aesdeclast_si128(s3, k[10]);
    s4 = _mm_aesdeclast_si128(s4, k[10]);
    s5 = _mm_aesdeclast_si128(s5, k[10]);
    s6 = _mm_aesdeclast_si128(s6, k[10]);
    s7 = _mm_aesdeclast_si128(s7, k[10]);
    _mm_storeu_si128(p + 0, _mm_xor_si128(s0, prev));
    _mm_storeu_si128(p + 1, _mm_xor_si128(s1, c0));
    _mm_storeu_si128(p + 2, _mm_xor_si128(s2, c1));
    _mm_storeu_si128(p + 3, _mm_xor_si128(s3, c2));
    _mm_storeu_si128(p + 4, _mm_xor_si128(s4, c3));
    _mm_storeu_si128(p + 5, _mm_xor_si128(s5, c4));
    _mm_storeu_si128(p + 6, _mm_xor_si128(s6, c5));
    _mm_storeu_si128(p + 7, _mm_xor_si128(s7, c6));
    prev = c7;
    p += 8;
    blocks -= 8;
  }
  for (; blocks > 0; blocks--, p++) {
    __m128i c = _mm_loadu_si128(p);
    __m128i s = _mm_xor_si128(c, k[0]);
    for (int r = 1; r < 10; r++) s = _mm_aesdec_si128(s, k[r]);
    s = _mm_aesdeclast_si128(s, k[10]);
    _mm_storeu_si128(p, _mm_xor_si128(s, prev));
    prev = c;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), prev);
  // The round keys were copied into registers and possibly the stack; clear the copy.
  for (int r = 0; r < 11; r++) k[r] = _mm_setzero_si128();
  __asm__ __volatile__("" : : "m"(k) : "memory");
}

#else

bool AesHardwareAvailable() { return false; }

void DecryptCbcHardware(const uint8_t*, uint8_t*, uint8_t*, size_t) {}

#endif
