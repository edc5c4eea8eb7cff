// Test-side encryption for building encrypted archives: a plain SHA-1, AES-128 encryption in
// CBC mode and the password-to-key derivation. Independent of the product's decryption code, so
// a test that decrypts what these produce checks the product against a second implementation.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testcrypto {

struct KeyAndIv {
  std::array<uint8_t, 16> key;
  std::array<uint8_t, 16> iv;
};

std::array<uint8_t, 20> Sha1(const uint8_t* data, size_t size);

// The key and IV for `password` (ASCII) and an 8-byte salt (null for none). This is the
// derivation with the hashed input left unchanged: right for version 36 always, and for version
// 29 while the password is short (below 29 characters with a salt, 33 without).
KeyAndIv DeriveKey(const std::string& password, const uint8_t* salt);

// Encrypts `data` in place; its size must be a multiple of 16. `chain` starts as the IV and
// holds the last cipher block afterwards, so calls can continue one chain.
void EncryptCbc(const std::array<uint8_t, 16>& key, std::array<uint8_t, 16>& chain, uint8_t* data,
                size_t size);

// Pads `data` with zeros to a multiple of 16 and encrypts it under `password` and `salt`.
std::vector<uint8_t> EncryptWithPassword(const std::string& password, const uint8_t* salt,
                                         std::vector<uint8_t> data);

}  // namespace testcrypto
