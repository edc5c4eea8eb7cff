// The maker's encryption: headers sealed as salt plus AES-128-CBC ciphertext, and the packed
// data of encrypted entries. Keys come from the reader's own derivation rounds, so what we
// encrypt is what the reader's DeriveKey will decrypt; each salt is drawn afresh, so the keys are
// derived without the reader's cache, which also lets workers derive at the same time.
#pragma once

#include "crypt/KeyDerivation.h"
#include "crypt/AesEncryptor.h"
#include "platform/Memory.h"
#include "platform/Types.h"

constexpr size_t kSaltSize = 8;

// Rounds up to whole AES blocks: the length encrypted data occupies in the archive.
inline uint64_t PaddedSize(uint64_t size) { return (size + 15) & ~uint64_t{15}; }

// Frames every block after the main block. Without a password the header passes unchanged;
// with one it becomes the 8-byte salt, then the header encrypted after padding to whole blocks,
// the CBC chain starting afresh from the derived IV as the reader re-keys per block.
//
// One salt serves the whole archive: the reader derives a key per distinct salt (hundreds of
// thousands of hash rounds each) and caches only four, so a salt per header would make large
// archives slow to open. The first 16 bytes of every header differ in their checksum and sizes,
// so a shared IV does not make equal headers visible.
class HeaderSealer {
 public:
  HeaderSealer() = default;
  ~HeaderSealer();
  HeaderSealer(const HeaderSealer&) = delete;
  HeaderSealer& operator=(const HeaderSealer&) = delete;

  // Turns encryption on; false when no salt could be drawn or the password is empty.
  bool Enable(const char* password, bool preserveInput);
  bool Encrypting() const { return encrypting_; }
  // Bytes a header of `headerSize` occupies on disk.
  size_t SealedSize(size_t headerSize) const {
    return encrypting_ ? kSaltSize + static_cast<size_t>(PaddedSize(headerSize)) : headerSize;
  }
  void Seal(const DynArray<uint8_t>& header, DynArray<uint8_t>& out) const;

 private:
  bool encrypting_ = false;
  uint8_t salt_[kSaltSize] = {};
  uint8_t key_[16] = {};
  uint8_t iv_[16] = {};
};

// Encrypts one entry's packed data as it streams past: whole blocks go out at once, a partial
// block waits for more, and Finish pads the last one with zeros (the reader knows the unpacked
// size and drops the padding).
class EntryEncryptor {
 public:
  // Receives the encrypted bytes.
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual bool Take(const uint8_t* data, size_t size) = 0;
  };

  EntryEncryptor() = default;
  ~EntryEncryptor();
  EntryEncryptor(const EntryEncryptor&) = delete;
  EntryEncryptor& operator=(const EntryEncryptor&) = delete;

  // Draws a fresh salt (copied to `salt`) and derives this entry's key with the version-29 rule.
  bool Begin(const char* password, uint8_t salt[kSaltSize]);
  // Starts the same entry over with the same key (its data is about to be written again).
  void Restart();
  bool Write(const uint8_t* data, size_t size, Sink& sink);
  bool Finish(Sink& sink);

 private:
  AesEncryptor aes_;
  uint8_t key_[16] = {};
  uint8_t iv_[16] = {};
  uint8_t pending_[16] = {};
  size_t pendingSize_ = 0;
  DynArray<uint8_t> chunk_;  // whole blocks on their way to the sink
};
