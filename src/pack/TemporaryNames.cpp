/*
 * Init sets the tag that Make puts into each name, so it has to succeed first.
 */
#include "pack/TemporaryNames.h"

#include "platform/OsBackend.h"
#include "platform/Strings.h"

namespace {
const char* fixedTag = nullptr;
}  // namespace

// Keeps the pointer, not a copy, so the string must outlive every later Init.
void FixTemporaryTag(const char* tag) { fixedTag = tag; }

bool TemporaryNames::Init() {
  if (fixedTag != nullptr) {
    StrCopyN(tag_, fixedTag, sizeof tag_ - 1);
    return true;
  }
  uint8_t random[4];
  if (!os::FillRandom(random, sizeof random)) return false;
  // Four bytes give eight digits, which with the closing zero fill tag_ exactly: 0a ff 00 31
  // becomes 0aff0031.
  Format(tag_, sizeof tag_, "%02x%02x%02x%02x", random[0], random[1], random[2], random[3]);
  return true;
}

bool TemporaryNames::Make(const char* base, const char* kind, char* out, size_t capacity) const {
  int length = kind != nullptr ? Format(out, capacity, "%s.%s.%s%s", base, tag_, kind, kTemporarySuffix)
                               : Format(out, capacity, "%s.%s%s", base, tag_, kTemporarySuffix);
  return length >= 0 && static_cast<size_t>(length) < capacity - 1;
}
