// Heap memory, growable arrays and the string list.
// Allocation failure is a null result; callers that cannot go on raise "Not enough memory".
#pragma once

#include <new>
#include "platform/Types.h"

void* Alloc(size_t size);
void Free(void* block);
void* Realloc(void* block, size_t size);
// For large blocks used at random places (a model's arena): each access there would otherwise
// cost an address-translation miss of its own. Only a hint.
void AdviseScatteredUse(void* block, size_t size);

// Growable array of plain items. Growth that fails is the fatal out-of-memory error.
template <typename T>
class DynArray {
 public:
  DynArray() = default;
  DynArray(const DynArray&) = delete;
  DynArray& operator=(const DynArray&) = delete;
  ~DynArray() { Free(items_); }

  T* Data() { return items_; }
  const T* Data() const { return items_; }
  size_t Size() const { return size_; }
  T& operator[](size_t i) { return items_[i]; }
  const T& operator[](size_t i) const { return items_[i]; }

  // Resizes to exactly `count` items; new items are uninitialised.
  void Resize(size_t count);
  void Push(const T& item) {
    Resize(size_ + 1);
    items_[size_ - 1] = item;
  }
  void Clear() { size_ = 0; }
  // Exchanges the storage of the two arrays.
  void Swap(DynArray& other) {
    T* items = items_;
    items_ = other.items_;
    other.items_ = items;
    size_t size = size_;
    size_ = other.size_;
    other.size_ = size;
    size_t capacity = capacity_;
    capacity_ = other.capacity_;
    other.capacity_ = capacity;
  }
  // Releases the storage.
  void Reset() {
    Free(items_);
    items_ = nullptr;
    size_ = capacity_ = 0;
  }

 private:
  T* items_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

[[noreturn]] void RaiseOutOfMemory();

template <typename T>
void DynArray<T>::Resize(size_t count) {
  if (count > capacity_) {
    size_t grown = capacity_ + capacity_ / 2 + 16;
    size_t wanted = count > grown ? count : grown;
    T* fresh = static_cast<T*>(Realloc(items_, wanted * sizeof(T)));
    if (fresh == nullptr) RaiseOutOfMemory();
    items_ = fresh;
    capacity_ = wanted;
  }
  size_ = count;
}

// List of 8-bit strings, each with an optional 16-bit twin.
class StringList {
 public:
  StringList() = default;
  StringList(const StringList&) = delete;
  StringList& operator=(const StringList&) = delete;
  ~StringList();

  void Add(const char* text, const wchar16* wide = nullptr);
  void Rewind() { cursor_ = 0; }
  // Next entry in order; false after the last. `wide` may be null; it receives an empty string
  // when the entry has no twin.
  bool Next(const char** text, const wchar16** wide = nullptr);
  size_t Count() const { return entries_.Size(); }
  void Clear();

 private:
  struct Entry {
    char* text;
    wchar16* wide;
  };
  DynArray<Entry> entries_;
  size_t cursor_ = 0;
};
