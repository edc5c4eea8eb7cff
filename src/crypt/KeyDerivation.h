// Password and salt to AES-128 key and initial vector, with a cache of the last four derivations.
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

// Full derivations run so far in this process; cache hits do not count. For tests and diagnostics.
uint32_t KeyDerivationRuns();
