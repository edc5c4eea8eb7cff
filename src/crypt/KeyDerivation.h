// Password and salt to AES-128 key and initial vector, with a cache of the last four derivations.
//
// The cache is process-wide and unguarded, like the rest of the reader: DeriveKey and
// DeriveKeyMaterial run on one thread at a time. Code that derives on several threads at once
// (the maker's workers) uses DeriveFreshKeyMaterial, which shares no cache.
#pragma once

#include "crypt/Aes.h"

constexpr size_t kPasswordSize = 128;  // passwords live in 128-byte zero-terminated buffers

// Keys `decryptor` from `password` (8-bit, ANSI) and `salt` (8 bytes, or null). Does nothing for
// an empty password or with `olderMethod`. `preserveInput` is set for unpack version 36 and later.
void DeriveKey(AesDecryptor& decryptor, const char* password, const uint8_t* salt,
               bool preserveInput, bool olderMethod);

// The same derivation and cache, handing out the key and initial vector instead of keying a
// decryptor (for the archive writer, which encrypts). False, leaving both untouched, for an empty
// password. The caller wipes `key` and `iv` after use.
bool DeriveKeyMaterial(const char* password, const uint8_t* salt, bool preserveInput,
                       uint8_t key[16], uint8_t iv[16]);

// The derivation alone, for a salt just drawn at random: no later request could find its key in
// the cache, so it neither looks there nor takes an entry that the reader may still need. It
// keeps nothing between calls, so any number of threads may run it at once once InitCryptTables
// has settled the processor check it reads. False, leaving both untouched, for an empty password.
// The caller wipes `key` and `iv` after use.
bool DeriveFreshKeyMaterial(const char* password, const uint8_t* salt, bool preserveInput,
                            uint8_t key[16], uint8_t iv[16]);

// Full derivations the cache has run so far in this process; cache hits and fresh derivations do
// not count. For tests and diagnostics.
uint32_t KeyDerivationRuns();
