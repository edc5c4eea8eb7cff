// AES-128 decryption in CBC mode, in place, with the chaining value carried across calls.
#pragma once

#include "platform/Types.h"

class AesDecryptor {
 public:
  AesDecryptor();
  ~AesDecryptor();  // wipes the key schedule
  AesDecryptor(const AesDecryptor&) = delete;
  AesDecryptor& operator=(const AesDecryptor&) = delete;

  // Builds the process-wide tables if they do not exist yet.
  static void InitTables();
  // Loads the key (byte i is row i mod 4, column i / 4) and sets the chaining value to `iv`.
  void SetKey(const uint8_t key[16], const uint8_t iv[16]);
  // Decrypts the whole 16-byte blocks of `data`; returns the bytes processed (0 for none).
  size_t DecryptCbc(uint8_t* data, int64_t length);

 private:
  alignas(16) uint8_t roundKeys_[11 * 16];
  uint8_t chain_[16];
};
