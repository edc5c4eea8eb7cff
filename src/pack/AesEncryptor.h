// AES-128 encryption in CBC mode, the counterpart of the reader's AesDecryptor.
// Only the maker encrypts, so this lives beside it and never reaches the module.
#pragma once

#include "platform/Types.h"

class AesEncryptor {
 public:
  AesEncryptor();
  ~AesEncryptor();  // wipes the key schedule and the chaining value
  AesEncryptor(const AesEncryptor&) = delete;
  AesEncryptor& operator=(const AesEncryptor&) = delete;

  void SetKey(const uint8_t key[16], const uint8_t iv[16]);
  // Encrypts the whole 16-byte blocks of `data` in place, continuing the chain of earlier calls;
  // returns the bytes processed. A trailing partial block is left alone.
  size_t EncryptCbc(uint8_t* data, size_t length);
  // One block in ECB mode (for tests against published vectors).
  void EncryptBlock(const uint8_t in[16], uint8_t out[16]) const;

 private:
  uint8_t roundKeys_[11 * 16];
  uint8_t chain_[16];
};
