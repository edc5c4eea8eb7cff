#include "extract/DataPipe.h"

#include "archive/EntryReader.h"
#include "extract/FileWriter.h"
#include "host/Application.h"
#include "host/KeepResponsive.h"
#include "platform/Crc32.h"
#include "platform/DiskFile.h"
#include "platform/Memory.h"
#include "platform/Strings.h"

bool ApplicationControl::AfterRead() {
  if (progressOf_ != nullptr) {
    App().ShowProgress(progressOf_->VolumeSize(), progressOf_->VolumePosition());
    App().PumpOneMessage();
  }
  return KeepResponsive();
}

bool ApplicationControl::AfterWrite() { return KeepResponsive(); }

void DataPipe::Start(PackedSource& source, DiskFile* target, bool keepCrc) {
  source_ = &source;
  target_ = target;
  memoryTarget_ = nullptr;
  keepCrc_ = keepCrc;
  stopped_ = false;
  written_ = 0;
  outputCrc_ = 0xFFFFFFFFu;
}

int DataPipe::ReadPacked(uint8_t* buffer, int count) {
  if (stopped_) return -1;
  const int got = source_->ReadPacked(buffer, count);
  if (got < 0) return -1;
  if (!control_.AfterRead()) stopped_ = true;
  return stopped_ ? -1 : got;
}

void DataPipe::WriteUnpacked(const uint8_t* buffer, size_t count) {
  if (stopped_) return;
  if (memoryTarget_ != nullptr) {
    const size_t held = memoryTarget_->Size();
    if (count <= memoryLimit_ - held) {
      memoryTarget_->Resize(held + count);
      MemCopy(memoryTarget_->Data() + held, buffer, count);
    }
  } else if (writer_ != nullptr && target_ != nullptr) {
    if (!writer_->Write(*target_, buffer, count)) {
      stopped_ = true;
      return;
    }
  } else if (target_ != nullptr) {
    // DiskFile::Write takes 32-bit counts; the unpacker's chunks are far smaller, but a caller
    // with a huge chunk must not have it cut silently.
    const uint8_t* p = buffer;
    size_t left = count;
    while (left > 0) {
      uint32_t piece = left > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(left);
      if (!target_->Write(p, piece)) {
        stopped_ = true;
        return;
      }
      p += piece;
      left -= piece;
    }
  }
  written_ += count;
  if (keepCrc_) outputCrc_ = Crc32(outputCrc_, buffer, count);
  if (!control_.AfterWrite()) stopped_ = true;
}

void DataPipe::CopyStored(uint64_t size, bool secret) {
  uint8_t* buffer = static_cast<uint8_t*>(Alloc(kStoredCopyBuffer));
  if (buffer == nullptr) RaiseOutOfMemory();
  for (;;) {
    int r = ReadPacked(buffer, kStoredCopyBuffer);
    if (r <= 0) break;
    // Packed bytes beyond the unpacked size are read and dropped, so the archive position ends
    // after the entry's data either way.
    uint64_t n = static_cast<uint64_t>(r) < size ? static_cast<uint64_t>(r) : size;
    if (n > 0) WriteUnpacked(buffer, static_cast<size_t>(n));
    size -= n;
  }
  // Only decrypted data is secret; the bytes of a plain entry are in the archive anyway.
  if (secret) SecureWipe(buffer, kStoredCopyBuffer);
  Free(buffer);
}
