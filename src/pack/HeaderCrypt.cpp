/*
 * Turns plain archive headers and packed entry data into AES-CBC ciphertext, with key and IV
 * derived from the password and a random salt. The header side keeps one salt, key and IV and
 * restarts the chain for each header, while the entry side carries one chain and up to 15 leftover
 * bytes from call to call. An entry therefore runs Begin, its Write calls, then Finish; Restart
 * goes back to the state Begin left.
 */
#include "pack/HeaderCrypt.h"

#include "platform/OsBackend.h"
#include "platform/Strings.h"

HeaderSealer::~HeaderSealer() {
  SecureWipe(key_, sizeof(key_));
  SecureWipe(iv_, sizeof(iv_));
}

bool HeaderSealer::Enable(const char* password, bool preserveInput) {
  if (!os::FillRandom(salt_, sizeof(salt_))) return false;
  if (!DeriveFreshKeyMaterial(password, salt_, preserveInput, key_, iv_)) return false;
  // Set only once salt, key and IV are all in place, because Seal goes by this flag alone.
  encrypting_ = true;
  return true;
}

void HeaderSealer::Seal(const DynArray<uint8_t>& header, DynArray<uint8_t>& out) const {
  out.Clear();
  if (!encrypting_) {
    out.Resize(header.Size());
    MemCopy(out.Data(), header.Data(), header.Size());
    return;
  }
  // A 20-byte header pads to 32, so 8 + 32 = 40 bytes go out, the last 12 of them encrypted zeros.
  size_t padded = static_cast<size_t>(PaddedSize(header.Size()));
  out.Resize(kSaltSize + padded);
  MemCopy(out.Data(), salt_, kSaltSize);
  MemFill(out.Data() + kSaltSize, 0, padded);
  MemCopy(out.Data() + kSaltSize, header.Data(), header.Size());
  AesEncryptor aes;
  aes.SetKey(key_, iv_);
  aes.EncryptCbc(out.Data() + kSaltSize, padded);
}

EntryEncryptor::~EntryEncryptor() {
  SecureWipe(key_, sizeof(key_));
  SecureWipe(iv_, sizeof(iv_));
  SecureWipe(pending_, sizeof(pending_));
}

bool EntryEncryptor::Begin(const char* password, uint8_t salt[kSaltSize]) {
  if (!os::FillRandom(salt, kSaltSize)) return false;
  // Entries are written for unpack version 29, whose key derivation hashes without preserving
  // its input. Workers key their entries at the same moment, so not through the reader's cache.
  if (!DeriveFreshKeyMaterial(password, salt, false, key_, iv_)) return false;
  Restart();
  return true;
}

void EntryEncryptor::Restart() {
  aes_.SetKey(key_, iv_);
  pendingSize_ = 0;
}

bool EntryEncryptor::Write(const uint8_t* data, size_t size, Sink& sink) {
  // Large pieces: each one becomes a write to the spool, which overflows into a file.
  constexpr size_t kChunk = 256 * 1024;
  if (chunk_.Size() < kChunk) chunk_.Resize(kChunk);
  uint8_t* chunk = chunk_.Data();
  while (size > 0) {
    // With 5 bytes pending, a 40-byte piece first gives 11 to fill the block; of the 29 left, 16
    // go out directly and 13 wait.
    if (pendingSize_ > 0 || size < 16) {
      size_t take = 16 - pendingSize_ < size ? 16 - pendingSize_ : size;
      MemCopy(pending_ + pendingSize_, data, take);
      pendingSize_ += take;
      data += take;
      size -= take;
      if (pendingSize_ == 16) {
        aes_.EncryptCbc(pending_, 16);
        pendingSize_ = 0;
        if (!sink.Take(pending_, 16)) return false;
      }
      continue;
    }
    size_t take = size & ~size_t{15};
    if (take > kChunk) take = kChunk;
    MemCopy(chunk, data, take);
    aes_.EncryptCbc(chunk, take);
    // After a refusal the chain has already moved past these bytes, so the entry can only be
    // written again from its start, through Restart.
    if (!sink.Take(chunk, take)) return false;
    data += take;
    size -= take;
  }
  return true;
}

bool EntryEncryptor::Finish(Sink& sink) {
  if (pendingSize_ == 0) return true;
  MemFill(pending_ + pendingSize_, 0, 16 - pendingSize_);
  aes_.EncryptCbc(pending_, 16);
  pendingSize_ = 0;
  return sink.Take(pending_, 16);
}
