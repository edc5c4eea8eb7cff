// Cryptography figures beside OpenSSL in one run:
//  - AES-128-CBC decryption throughput of the table path, the AES-NI path and OpenSSL's EVP on the
//    same buffer;
//  - one key derivation (version 29 and 36, portable and selected SHA-1) beside OpenSSL's SHA-1 over the same bytes in the same
//    update sizes.
// Aims (reported, not enforced): AES-NI path >= half of OpenSSL; a derivation within 1.5x of
// OpenSSL's SHA-1.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "crypt/Aes.h"
#include "crypt/AesBackend.h"
#include "crypt/KeyDerivation.h"
#include "crypt/Sha1.h"
#include "crypt/Sha1Backend.h"

#ifdef ZEB_HAVE_OPENSSL
#include <openssl/evp.h>
#include <openssl/sha.h>
// The low-level SHA-1 calls are deprecated in OpenSSL 3 but remain the closest peer to a context
// updated in small pieces.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Best of several runs, to keep a busy machine from skewing one side.
template <typename Work>
double BestSeconds(int runs, Work work) {
  double best = 1e9;
  for (int i = 0; i < runs; i++) {
    Clock::time_point start = Clock::now();
    work();
    double s = Seconds(start);
    if (s < best) best = s;
  }
  return best;
}

const size_t kAesBytes = 64u << 20;
const int kAesRuns = 5;

void BenchAes() {
  std::vector<uint8_t> buffer(kAesBytes);
  for (size_t i = 0; i < buffer.size(); i++) buffer[i] = uint8_t(i * 131 + (i >> 9));
  uint8_t key[16], iv[16];
  for (int i = 0; i < 16; i++) {
    key[i] = uint8_t(i * 7 + 1);
    iv[i] = uint8_t(i * 13 + 5);
  }
  const double mib = double(kAesBytes) / (1 << 20);
  std::printf("AES-128-CBC decryption, %.0f MiB in place, best of %d\n", mib, kAesRuns);

  ForceAesPath(AesPath::kPortable);
  double portable = BestSeconds(kAesRuns, [&] {
    AesDecryptor aes;
    aes.SetKey(key, iv);
    aes.DecryptCbc(buffer.data(), int64_t(buffer.size()));
  });
  std::printf("  tables     %8.1f MiB/s\n", mib / portable);

  double hardware = 0;
  if (ForceAesPath(AesPath::kHardware)) {
    hardware = BestSeconds(kAesRuns, [&] {
      AesDecryptor aes;
      aes.SetKey(key, iv);
      aes.DecryptCbc(buffer.data(), int64_t(buffer.size()));
    });
    std::printf("  AES-NI     %8.1f MiB/s\n", mib / hardware);
  } else {
    std::printf("  AES-NI     not available on this processor\n");
  }
  ForceAesPath(AesPath::kAuto);

#ifdef ZEB_HAVE_OPENSSL
  double openssl = BestSeconds(kAesRuns, [&] {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, iv);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int out = 0;
    EVP_DecryptUpdate(ctx, buffer.data(), &out, buffer.data(), int(buffer.size()));
    EVP_CIPHER_CTX_free(ctx);
  });
  std::printf("  OpenSSL    %8.1f MiB/s\n", mib / openssl);
  if (hardware > 0) {
    std::printf("  AES-NI / OpenSSL = %.2f (aim >= 0.50)\n", openssl / hardware);
  }
#else
  std::printf("  OpenSSL    not found at build time\n");
#endif
}

const int kDeriveRuns = 5;

void BenchDerivation(const char* label, const char* password, bool salted) {
  static const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Every call must run the rounds: a fresh password per call keeps the cache out of it.
  static unsigned serial = 0;
  size_t length = std::strlen(password);
  auto derive = [&](bool preserve) {
    return BestSeconds(kDeriveRuns, [&] {
      char fresh[kPasswordSize];
      std::snprintf(fresh, sizeof(fresh), "%s", password);
      fresh[0] = char('A' + serial++ % 26);
      fresh[1] = char('A' + serial / 26 % 26);
      uint8_t key[16], iv[16];
      DeriveKeyMaterial(fresh, salted ? salt : nullptr, preserve, key, iv);
    });
  };
  for (bool preserve : {false, true}) {
    ForceSha1Hardware(false);
    double portable = derive(preserve);
    ForceSha1Hardware(true);
    double ours = derive(preserve);
    std::printf("  %-22s v%-2d portable %7.2f ms, selected (%s) %7.2f ms", label, preserve ? 36 : 29,
                portable * 1e3, Sha1HardwareSelected() ? "SHA-NI" : "portable", ours * 1e3);
#ifdef ZEB_HAVE_OPENSSL
    // The same byte stream in the same update sizes, with 16 intermediate digests.
    std::vector<uint8_t> raw(2 * length + (salted ? 8 : 0));
    for (size_t i = 0; i < length; i++) raw[2 * i] = uint8_t(password[i]);
    if (salted) std::memcpy(raw.data() + 2 * length, salt, 8);
    double peer = BestSeconds(kDeriveRuns, [&] {
      SHA_CTX ctx;
      SHA1_Init(&ctx);
      unsigned char digest[20];
      for (uint32_t i = 0; i < 0x40000; i++) {
        SHA1_Update(&ctx, raw.data(), raw.size());
        uint8_t counter[3] = {uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)};
        SHA1_Update(&ctx, counter, 3);
        if (i % 0x4000 == 0) {
          SHA_CTX copy = ctx;
          SHA1_Final(digest, &copy);
        }
      }
      SHA1_Final(digest, &ctx);
    });
    std::printf(", OpenSSL SHA-1 %7.2f ms, ratio %.2f (aim <= 1.50)", peer * 1e3, ours / peer);
#endif
    std::printf("\n");
  }
}

}  // namespace

int main() {
  BenchAes();
  std::printf("Key derivation (0x40000 rounds), best of %d\n", kDeriveRuns);
  BenchDerivation("8 characters, salt", "password", true);
  BenchDerivation("40 characters, salt", "0123456789abcdefghijklmnopqrstuvwxyzABCD", true);
  BenchDerivation("127 characters, salt",
                  "0123456789012345678901234567890123456789012345678901234567890123456789"
                  "012345678901234567890123456789012345678901234567890123456",
                  true);
  return 0;
}
