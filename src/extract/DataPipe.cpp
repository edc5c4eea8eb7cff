#include "extract/DataPipe.h"

#include "archive/Archive.h"
#include "archive/VolumeSequence.h"
#include "crypt/KeyDerivation.h"
#include "host/Application.h"
#include "host/ErrorReporter.h"
#include "host/KeepResponsive.h"
#include "host/Messages.h"
#include "platform/Crc32.h"
#include "platform/Memory.h"
#include "platform/Strings.h"

namespace {

constexpr int kCipherBlock = 16;

int RoundUpToCipherBlock(int count) { return (count + kCipherBlock - 1) & ~(kCipherBlock - 1); }

}  // namespace

DataPipe::DataPipe() { Reset(); }

DataPipe::~DataPipe() = default;

void DataPipe::Reset() {
  source = nullptr;
  target = nullptr;
  serviceHeader = nullptr;
  packedLeft = 0;
  continuesInNextVolume = false;
  nextVolumeMissing = false;
  memoryTarget = nullptr;
  memoryLimit = 0;
  testMode = false;
  skipCrc = false;
  showProgress = true;
  readSoFar = 0;
  writtenSoFar = 0;
  outputCrc = 0xFFFFFFFFu;
  packedCrc = 0xFFFFFFFFu;
  decryptVersion = 0;
  archiveSize = 0;
  AesDecryptor::InitTables();
}

void DataPipe::SetFiles(Archive* newSource, DiskFile* newTarget) {
  if (newSource != nullptr) source = newSource;
  if (newTarget != nullptr) target = newTarget;
}

void DataPipe::SetDecryption(int version, const char* password, const uint8_t* salt,
                             bool preserveInput) {
  bool hasPassword = password != nullptr && password[0] != 0;
  decryptVersion = hasPassword ? static_cast<uint8_t>(version) : 0;
  // Versions before 29 used ciphers this module does not carry: nothing is derived for them,
  // and the entry's CRC check reports the result.
  DeriveKey(decryptor, hasPassword ? password : "", salt, preserveInput, version < 29);
}

void DataPipe::SetMemoryTarget(DynArray<uint8_t>* buffer, uint64_t limit) {
  memoryTarget = buffer;
  memoryLimit = limit;
}

int DataPipe::ReadPacked(uint8_t* buffer, int count) {
  int total = 0;
  uint8_t* p = buffer;
  while (count > 0) {
    int64_t left = packedLeft > 0 ? packedLeft : 0;
    int n = left < count ? static_cast<int>(left) : count;
    if (source == nullptr || !source->IsOpen()) return -1;
    int r = n > 0 ? source->Read(p, n) : 0;
    if (r < 0) r = 0;
    const FileHeader& header = serviceHeader != nullptr ? *serviceHeader : source->fileHeader;
    if ((header.flags & kFileSplitAfter) != 0) packedCrc = Crc32(packedCrc, p, static_cast<size_t>(r));
    readSoFar += r;
    total += r;
    p += r;
    count -= r;
    packedLeft -= r;
    if (packedLeft == 0 && continuesInNextVolume) {
      if (!ContinueInNextVolume()) {
        nextVolumeMissing = true;
        return -1;
      }
      continue;
    }
    break;
  }
  if (source != nullptr) ShowReadProgress();
  if (decryptVersion != 0 && total > 0) decryptor.DecryptCbc(buffer, RoundUpToCipherBlock(total));
  KeepResponsive();
  return total;
}

bool DataPipe::ContinueInNextVolume() {
  // The part read so far carries a CRC of its packed bytes: a damaged part is named here, even
  // though the entry's own CRC decides whether the file is kept.
  const FileHeader& part = serviceHeader != nullptr ? *serviceHeader : source->fileHeader;
  if (part.unpackVersion >= 20 && part.dataCrc != 0xFFFFFFFFu && ~part.dataCrc != packedCrc) {
    LogErrorIfRunning(GetString(kMsgPackedCrcFailed), part.name);
  }
  VolumeContinuation next;
  if (!SwitchToNextVolume(*source, &next)) return false;
  if (next.endedByEndBlock) {
    continuesInNextVolume = false;
  } else if (!next.continues) {
    // The next volume does not continue the entry: its data ends here and the entry's CRC
    // check reports the loss, rather than reading whatever block follows as its data.
    continuesInNextVolume = false;
    packedLeft = 0;
  } else {
    continuesInNextVolume = next.splitAfter;
    packedLeft = next.packedSize;
  }
  archiveSize = source->Length();
  readSoFar = 0;
  packedCrc = 0xFFFFFFFFu;
  return true;
}

void DataPipe::ShowReadProgress() {
  if (!showProgress) return;
  uint64_t position = static_cast<uint64_t>(source->currentBlockPos + readSoFar);
  App().ShowProgress(static_cast<uint64_t>(archiveSize), position);
  App().PumpOneMessage();
}

void DataPipe::WriteUnpacked(const uint8_t* buffer, size_t count) {
  if (memoryTarget != nullptr) {
    const size_t held = memoryTarget->Size();
    if (count <= memoryLimit - held) {
      memoryTarget->Resize(held + count);
      MemCopy(memoryTarget->Data() + held, buffer, count);
    }
  } else if (!testMode && target != nullptr) {
    // DiskFile::Write takes 32-bit counts; the unpacker's chunks are far smaller, but a caller
    // with a huge chunk must not have it cut silently.
    const uint8_t* p = buffer;
    size_t left = count;
    while (left > 0) {
      uint32_t piece = left > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(left);
      target->Write(p, piece);
      p += piece;
      left -= piece;
    }
  }
  writtenSoFar += static_cast<int64_t>(count);
  if (!skipCrc) outputCrc = Crc32(outputCrc, buffer, count);
  KeepResponsive();
}

void DataPipe::CopyStored(uint64_t size) {
  uint8_t* buffer = static_cast<uint8_t*>(Alloc(kStoredCopyBuffer));
  if (buffer == nullptr) Errors().OutOfMemory();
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
  if (decryptVersion != 0) SecureWipe(buffer, kStoredCopyBuffer);
  Free(buffer);
}
