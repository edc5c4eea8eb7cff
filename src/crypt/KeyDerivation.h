// Password and salt to AES-128 key and initial vector, with a cache of the last four derivations.
#pragma once

#include "crypt/Aes.h"

constexpr size_t kPasswordSize = 128;  // passwords live in 128-byte zero-terminated buffers

// Keys `decryptor` from `password` (8-bit, ANSI) and `salt` (8 bytes, or null). Does nothing for
// an empty password or with `olderMethod`. `preserveInput` is set for unpack version 36 and later.
void DeriveKey(AesDecryptor& decryptor, const char* password, const uint8_t* salt,
               bool preserveInput, bool olderMethod);
