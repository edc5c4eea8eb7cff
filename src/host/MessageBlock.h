// The replaceable message block: a table of translated texts that the maker may place in the
// module file before the archive, so that one module speaks another language without a rebuild.
// Entries are lines key="text", the key the CRC-32 of a kind character, a section and the
// built-in text, in eight lowercase hexadecimal digits.
#pragma once

#include "platform/Types.h"

// The block starts with this 13-byte marker; it ends at its first zero byte or after 64 KiB.
constexpr size_t kMessageMarkerSize = 13;
constexpr size_t kMessageBlockMaxStored = 65536;
// A replacement is at most this many characters, which take at most this many bytes with the
// terminator.
constexpr size_t kMessageReplacementMax = 255;
constexpr size_t kMessageReplacementSize = 4 * kMessageReplacementMax + 1;

// The marker, made at run time: a module holding it as plain bytes would find its own code.
void GetMessageMarker(uint8_t out[kMessageMarkerSize]);

// Searches the module file for the block (within the first 512 KiB, before any archive marker)
// and loads it; false when there is none. Replaces a block loaded before.
bool LoadMessageBlock(const char* modulePath);
// Loads a block from stored bytes (the marker first), as LoadMessageBlock does from the file.
void LoadMessageBlockFrom(const char* stored, size_t size);
// Forgets the block: every text is the built-in one again.
void UnloadMessageBlock();
bool HasMessageBlock();

// The replacement for `text` into `out` (`outSize` bytes, terminated, cut to fit), or the text
// itself when the block has none. `section` may be null; `out` may be `text`.
void Localize(char kind, const char* section, const char* text, char* out, size_t outSize);

// The dialog direction: right-to-left when the module has a dialog resource named "RTL", or when
// the block translates "LTR" in section "LTR" as exactly "RTL". Decided once after loading.
void DecideRtlLayout(bool hasRtlDialogResource);
bool RtlLayout();
