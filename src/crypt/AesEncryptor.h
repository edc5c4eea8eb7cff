// AES-128 encryption in CBC mode, in place, with the chaining value carried across calls: the
// counterpart of AesDecryptor, on the same tables and the same choice of path. Only the maker
// encrypts; the module never references this class, so its code stays out of the module.
#pragma once

#include "platform/Types.h"

class AesEncryptor {
 public:
  AesEncryptor();
  ~AesEncryptor();  // wipes the key schedule and the chaining value
  AesEncryptor(const AesEncryptor&) = delete;
  AesEncryptor& operator=(const AesEncryptor&) = delete;

  // Builds the process-wide encryption tables (and the shared ones) if they do not exist yet.
  static void InitTables();

  // Loads the key (byte i is row i mod 4, column i / 4) and sets the chaining value to `iv`.
  void SetKey(const uint8_t key[16], const uint8_t iv[16]);
  // Encrypts the whole 16-byte blocks of `data` in place, continuing the chain of earlier calls;
  // returns the bytes processed. A trailing partial block is left alone.
  size_t EncryptCbc(uint8_t* data, size_t length);
  // One block in ECB mode on the portable path (for tests against published vectors).
  void EncryptBlock(const uint8_t in[16], uint8_t out[16]) const;

 private:
  alignas(16) uint8_t roundKeys_[11 * 16];
  uint8_t chain_[16];
};
