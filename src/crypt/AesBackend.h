// Internal to the AES code: the choice between the portable table path and the AES-NI path.
#pragma once

#include "platform/Types.h"

enum class AesPath {
  kAuto,      // AES-NI when the processor has it, else the tables
  kPortable,  // always the tables
  kHardware,  // always AES-NI (only honoured when the processor has it)
};

// Chooses the path for every encryptor and decryptor from now on. Tests and the benchmark use it to run each
// path on purpose; returns false (and changes nothing) when kHardware is asked for and the
// processor lacks AES-NI.
bool ForceAesPath(AesPath path);
// True when the processor has AES-NI and SSE2 (checked with cpuid, once).
bool AesHardwareAvailable();
// True when encryption and decryption currently run through AES-NI.
bool AesHardwareSelected();

// CBC decryption of `blocks` whole blocks in place with AES-NI. `roundKeys` is the 176-byte
// decryption schedule in order of use (the equivalent inverse cipher's keys); `chain` is updated.
// Only to be called when AesHardwareAvailable().
void DecryptCbcHardware(const uint8_t* roundKeys, uint8_t chain[16], uint8_t* data, size_t blocks);

// CBC encryption of `blocks` whole blocks in place with AES-NI. `roundKeys` is the 176-byte
// encryption schedule in order of use; `chain` is updated. Only to be called when
// AesHardwareAvailable(). Kept in its own file so that a reader-only program never links it.
void EncryptCbcHardware(const uint8_t* roundKeys, uint8_t chain[16], uint8_t* data, size_t blocks);

// The cipher key expanded into its 44 round-key words (little-endian, byte 4c+r is row r of
// column c), as encryption uses them.
void ExpandAesKey(const uint8_t key[16], uint32_t words[44]);
// The S-box, built on first use.
const uint8_t* AesSbox();
