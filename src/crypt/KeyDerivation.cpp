// Key derivation: 0x40000 rounds of SHA-1 over the password in 16-bit form, the salt and a round
// counter, with a process-wide cache of the last four results for the reader, and the same rounds
// without it for keys of a salt just drawn.
#include "crypt/KeyDerivation.h"

#include "crypt/Sha1.h"
#include "platform/Strings.h"

namespace {

constexpr int kCacheEntries = 4;
constexpr size_t kSaltSize = 8;
constexpr uint32_t kRounds = 0x40000;
constexpr uint32_t kIvStep = kRounds / 16;
constexpr size_t kMaxUnits = kPasswordSize - 1;

struct KeyCacheEntry {
  char password[kPasswordSize];  // zero-padded, so whole buffers compare
  bool saltPresent;
  uint8_t salt[kSaltSize];
  bool preserveInput;
  uint8_t key[16];
  uint8_t iv[16];
};

KeyCacheEntry g_cache[kCacheEntries];
int g_nextEntry = 0;
uint32_t g_derivationRuns = 0;

// The password in 16-bit units, at most kMaxUnits of them. `cut` holds at most kMaxUnits bytes,
// so it never yields more units than that; a cut may split the last character, which the
// conversion can reject, so up to three more bytes are dropped before giving up. Text the code page
// cannot convert at all is widened byte by byte: deterministic, and it keeps every byte of the
// password in the key rather than deriving from a shortened one.
size_t PasswordToUnits(const char* cut, wchar16 units[kPasswordSize]) {
  char shortened[kPasswordSize];
  size_t length = StrLen(cut);
  MemCopy(shortened, cut, length + 1);
  bool converted = ToWide(shortened, units, kPasswordSize);
  if (!converted && length == kMaxUnits) {
    for (size_t keep = kMaxUnits - 1; !converted && keep + 3 >= kMaxUnits; keep--) {
      shortened[keep] = 0;
      converted = ToWide(shortened, units, kPasswordSize);
    }
  }
  SecureWipe(shortened, sizeof(shortened));
  if (!converted) {
    for (size_t i = 0; i <= length; i++) units[i] = wchar16(static_cast<unsigned char>(cut[i]));
  }
  units[kMaxUnits] = 0;
  return StrLenW(units);
}

void RunDerivation(KeyCacheEntry& entry) {
  wchar16 units[kPasswordSize];
  uint8_t raw[2 * kPasswordSize + kSaltSize];
  size_t count = PasswordToUnits(entry.password, units);
  WideToBytes(units, raw, count + 1);
  SecureWipe(units, sizeof(units));
  size_t length = 2 * count;
  if (entry.saltPresent) {
    MemCopy(raw + length, entry.salt, kSaltSize);
    length += kSaltSize;
  }

  // With preserveInput false, Update rewrites whole blocks it takes from `raw`, and the later
  // rounds must hash the rewritten bytes: stored version-29 keys of long passwords depend on it.
  bool preserve = entry.preserveInput;
  Sha1 context;
  context.Init();
  uint32_t digest[5];
  for (uint32_t i = 0; i < kRounds; i++) {
    context.Update(raw, length, preserve);
    uint8_t counter[3] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)};
    context.Update(counter, 3, preserve);
    if (i % kIvStep == 0) {
      Sha1 snapshot = context;
      snapshot.Final(digest, preserve);
      entry.iv[i / kIvStep] = uint8_t(digest[4]);
    }
  }
  context.Final(digest, preserve);
  for (int k = 0; k < 4; k++) {
    for (int m = 0; m < 4; m++) entry.key[4 * k + m] = uint8_t(digest[k] >> (8 * m));
  }
  SecureWipe(digest, sizeof(digest));
  SecureWipe(raw, sizeof(raw));
}

// The request as the cache compares it: the password cut at kMaxUnits bytes and zero-padded, so
// that whole buffers compare.
void DescribeRequest(KeyCacheEntry& wanted, const char* password, const uint8_t* salt,
                     bool preserveInput) {
  MemFill(&wanted, 0, sizeof(wanted));
  size_t length = 0;
  while (length < kMaxUnits && password[length] != 0) length++;
  MemCopy(wanted.password, password, length);
  wanted.saltPresent = salt != nullptr;
  if (salt != nullptr) MemCopy(wanted.salt, salt, kSaltSize);
  wanted.preserveInput = preserveInput;
}

}  // namespace

bool DeriveKeyMaterial(const char* password, const uint8_t* salt, bool preserveInput,
                       uint8_t key[16], uint8_t iv[16]) {
  if (password == nullptr || password[0] == 0) return false;

  KeyCacheEntry wanted;
  DescribeRequest(wanted, password, salt, preserveInput);

  const KeyCacheEntry* found = nullptr;
  for (const KeyCacheEntry& entry : g_cache) {
    if (MemEqual(entry.password, wanted.password, kPasswordSize) == 0 &&
        entry.saltPresent == wanted.saltPresent &&
        (!wanted.saltPresent || MemEqual(entry.salt, wanted.salt, kSaltSize) == 0) &&
        entry.preserveInput == wanted.preserveInput) {
      found = &entry;
      break;
    }
  }
  if (found == nullptr) {
    RunDerivation(wanted);
    g_derivationRuns++;
    g_cache[g_nextEntry] = wanted;
    found = &g_cache[g_nextEntry];
    g_nextEntry = (g_nextEntry + 1) % kCacheEntries;
  }
  MemCopy(key, found->key, 16);
  MemCopy(iv, found->iv, 16);
  SecureWipe(&wanted, sizeof(wanted));
  return true;
}

bool DeriveFreshKeyMaterial(const char* password, const uint8_t* salt, bool preserveInput,
                            uint8_t key[16], uint8_t iv[16]) {
  if (password == nullptr || password[0] == 0) return false;
  // Everything lives on this call's stack: no cache entry is read, written or evicted.
  KeyCacheEntry request;
  DescribeRequest(request, password, salt, preserveInput);
  RunDerivation(request);
  MemCopy(key, request.key, 16);
  MemCopy(iv, request.iv, 16);
  SecureWipe(&request, sizeof(request));
  return true;
}

void DeriveKey(AesDecryptor& decryptor, const char* password, const uint8_t* salt,
               bool preserveInput, bool olderMethod) {
  if (olderMethod) return;
  uint8_t key[16];
  uint8_t iv[16];
  if (DeriveKeyMaterial(password, salt, preserveInput, key, iv)) decryptor.SetKey(key, iv);
  SecureWipe(key, sizeof(key));
  SecureWipe(iv, sizeof(iv));
}

uint32_t KeyDerivationRuns() { return g_derivationRuns; }
