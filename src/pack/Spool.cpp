/*
 * Collects bytes in memory until an append would pass the limit, then moves them to a temporary
 * file and sends everything later there too; file_ tells which of the two holds the data. Both
 * share size_ and readPos_. Rewind belongs between the last Append and the first Read, and Reset
 * before the spool is filled again.
 */
#include "pack/Spool.h"

#include "platform/OsBackend.h"
#include "platform/Strings.h"

Spool::Spool(const char* tempName, size_t memoryLimit)
    : memoryLimit_(memoryLimit), file_(os::kInvalid) {
  StrCopyN(tempName_, tempName, kNameSize - 1);
  tempName_[kNameSize - 1] = 0;
}

Spool::~Spool() {
  Reset();
  memory_.Reset();
}

void Spool::Reset() {
  if (file_ != os::kInvalid) {
    os::CloseFile(file_);
    file_ = os::kInvalid;
    os::RemoveFile(tempName_, nullptr);
  }
  memory_.Clear();
  size_ = 0;
  readPos_ = 0;
}

bool Spool::Append(const uint8_t* data, size_t size) {
  if (size == 0) return true;
  // With a limit of 100 and 60 bytes held, 40 more still fit, while 41 open the file. The 60 are
  // then written first, which keeps the bytes in order, and this branch stays closed until Reset.
  if (file_ == os::kInvalid && memory_.Size() + size <= memoryLimit_) {
    size_t at = memory_.Size();
    memory_.Resize(at + size);
    MemCopy(memory_.Data() + at, data, size);
    size_ += size;
    return true;
  }
  if (file_ == os::kInvalid) {
    // Created new: a file already under the name is somebody's, never truncated or removed.
    file_ = os::CreateNewFile(tempName_);
    if (file_ == os::kInvalid) return false;
    uint32_t written = 0;
    if (memory_.Size() > 0 &&
        !os::WriteFile(file_, memory_.Data(), static_cast<uint32_t>(memory_.Size()), &written)) {
      return false;
    }
    memory_.Reset();
  }
  while (size > 0) {
    uint32_t piece = size > 0x100000 ? 0x100000 : static_cast<uint32_t>(size);
    uint32_t written = 0;
    if (!os::WriteFile(file_, data, piece, &written)) return false;
    data += piece;
    size -= piece;
    size_ += piece;
  }
  return true;
}

// Appending leaves the file's position at its end, so a read without this seek would find nothing
// there.
bool Spool::Rewind() {
  readPos_ = 0;
  if (file_ == os::kInvalid) return true;
  return os::SeekFile(file_, 0, 0, nullptr);
}

int Spool::Read(uint8_t* buffer, int count) {
  if (count <= 0 || readPos_ >= size_) return 0;
  uint64_t left = size_ - readPos_;
  int want = left < static_cast<uint64_t>(count) ? static_cast<int>(left) : count;
  if (file_ == os::kInvalid) {
    MemCopy(buffer, memory_.Data() + readPos_, static_cast<size_t>(want));
    readPos_ += static_cast<uint64_t>(want);
    return want;
  }
  int got = os::ReadFile(file_, buffer, want);
  if (got < 0) return -1;
  readPos_ += static_cast<uint64_t>(got);
  return got;
}

// The name has to travel with the handle because Reset deletes by name; otherwise one spool would
// remove the other's file.
void Spool::Swap(Spool& other) {
  char name[kNameSize];
  MemCopy(name, tempName_, kNameSize);
  MemCopy(tempName_, other.tempName_, kNameSize);
  MemCopy(other.tempName_, name, kNameSize);
  size_t limit = memoryLimit_;
  memoryLimit_ = other.memoryLimit_;
  other.memoryLimit_ = limit;
  memory_.Swap(other.memory_);
  intptr_t file = file_;
  file_ = other.file_;
  other.file_ = file;
  uint64_t size = size_;
  size_ = other.size_;
  other.size_ = size;
  uint64_t readPos = readPos_;
  readPos_ = other.readPos_;
  other.readPos_ = readPos;
}
