/*
 * Puts the test limit and the zero-size rule in front of the backend's heap calls, and builds the
 * string list on them. Alloc and Realloc report failure as null, while the list's own copies end
 * the process instead. StringList owns its copies and lends out pointers that hold until Clear or
 * destruction.
 */
#include "platform/Memory.h"

#include "platform/FaultInjection.h"
#include "platform/OsBackend.h"
#include "platform/Strings.h"

// A zero-byte request still gets a block: a null result must mean only "out of memory".
void* Alloc(size_t size) {
  if (HeapBlockRefused(size)) return nullptr;
  return os::AllocBlock(size != 0 ? size : 1);
}

void Free(void* block) {
  if (block != nullptr) os::FreeBlock(block);
}

void AdviseScatteredUse(void* block, size_t size) {
  if (block != nullptr) os::AdviseScatteredUse(block, size);
}

void* Realloc(void* block, size_t size) {
  if (block == nullptr) return Alloc(size);
  // Refused before the block is touched, so after this null the old block is still valid and still
  // the caller's to free.
  if (HeapBlockRefused(size)) return nullptr;
  return os::ResizeBlock(block, size != 0 ? size : 1);
}

namespace {

char* CopyText(const char* text) {
  size_t length = StrLen(text);
  char* copy = static_cast<char*>(Alloc(length + 1));
  if (copy == nullptr) RaiseOutOfMemory();
  MemCopy(copy, text, length + 1);
  return copy;
}

wchar16* CopyWide(const wchar16* wide) {
  size_t length = StrLenW(wide);
  wchar16* copy = static_cast<wchar16*>(Alloc((length + 1) * sizeof(wchar16)));
  if (copy == nullptr) RaiseOutOfMemory();
  MemCopy(copy, wide, (length + 1) * sizeof(wchar16));
  return copy;
}

}  // namespace

StringList::~StringList() { Clear(); }

void StringList::Add(const char* text, const wchar16* wide) {
  Entry entry;
  entry.text = CopyText(text != nullptr ? text : "");
  // An empty wide string is stored as null, the mark for an entry without a twin.
  entry.wide = (wide != nullptr && wide[0] != 0) ? CopyWide(wide) : nullptr;
  entries_.Push(entry);
}

bool StringList::Next(const char** text, const wchar16** wide) {
  if (cursor_ >= entries_.Size()) return false;
  const Entry& entry = entries_[cursor_++];
  *text = entry.text;
  if (wide != nullptr) *wide = WideOrEmpty(entry.wide);
  return true;
}

void StringList::Clear() {
  // The strings go first: Reset frees only the array that points to them.
  for (size_t i = 0; i < entries_.Size(); ++i) {
    Free(entries_[i].text);
    Free(entries_[i].wide);
  }
  entries_.Reset();
  cursor_ = 0;
}
