// AES-128 CBC encryption with AES-NI, chosen at run time like the decryption in AesHardware.cpp.
// A file of its own: only the maker encrypts, and a reader-only program must not carry it.
#include "crypt/AesBackend.h"

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#include <wmmintrin.h>

// Each block's input depends on the previous block's output, so CBC encryption runs one block
// at a time; the round keys stay in registers across the whole buffer.
__attribute__((target("aes,sse2"), force_align_arg_pointer))
void EncryptCbcHardware(const uint8_t* roundKeys, uint8_t chain[16], uint8_t* data, size_t blocks) {
  __m128i k[11];
  for (int r = 0; r < 11; r++) k[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(roundKeys + 16 * r));
  __m128i state = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chain));
  __m128i* p = reinterpret_cast<__m128i*>(data);
  for (; blocks > 0; blocks--, p++) {
    state = _mm_xor_si128(state, _mm_xor_si128(_mm_loadu_si128(p), k[0]));
    state = _mm_aesenc_si128(state, k[1]);
    state = _mm_aesenc_si128(state, k[2]);
    state = _mm_aesenc_si128(state, k[3]);
    state = _mm_aesenc_si128(state, k[4]);
    state = _mm_aesenc_si128(state, k[5]);
    state = _mm_aesenc_si128(state, k[6]);
    state = _mm_aesenc_si128(state, k[7]);
    state = _mm_aesenc_si128(state, k[8]);
    state = _mm_aesenc_si128(state, k[9]);
    state = _mm_aesenclast_si128(state, k[10]);
    _mm_storeu_si128(p, state);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chain), state);
  // The round keys were copied into registers and possibly the stack; clear the copy.
  for (int r = 0; r < 11; r++) k[r] = _mm_setzero_si128();
  __asm__ __volatile__("" : : "m"(k) : "memory");
}

#else

void EncryptCbcHardware(const uint8_t*, uint8_t*, uint8_t*, size_t) {}

#endif
