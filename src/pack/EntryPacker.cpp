#include "pack/EntryPacker.h"

#include "pack/ArchiveWriter.h"
#include "pack/FileCollector.h"
#include "platform/Crc32.h"
#include "platform/OsBackend.h"
#include "platform/Strings.h"

namespace {
constexpr int kChunk = 1 << 20;
}

EntryPacker::EntryPacker(LzEncoder* encoder, bool solid, const char* password, Spool& spool,
                         PackLog& log)
    : encoder_(encoder), solid_(solid), spool_(spool), log_(log), output_(spool, encryptor_) {
  MemFill(password_, 0, sizeof(password_));
  StrCopyN(password_, password, kPasswordSize - 1);
  buffer_ = static_cast<uint8_t*>(Alloc(kChunk));
  if (buffer_ == nullptr) RaiseOutOfMemory();
}

EntryPacker::~EntryPacker() {
  SecureWipe(password_, sizeof(password_));
  Free(buffer_);
}

PackResult EntryPacker::Fail(const char* format, const char* name, PackResult result) {
  char text[2 * kNameSize];
  Format(text, sizeof(text), format, name);
  // A stop the user asked for is no failure of this input; the run says why it ends.
  if (!log_.Cancelled()) log_.Error(text);
  return result;
}

EntryPacker::ReadResult EntryPacker::ReadAll(intptr_t file, const InputEntry& input,
                                             bool toEncoder, bool countProgress, uint32_t* crc,
                                             uint64_t* size) {
  uint32_t running = 0xFFFFFFFFu;
  uint64_t total = 0;
  for (;;) {
    if (log_.Cancelled()) return ReadResult::kOutputError;
    int got = os::ReadFile(file, buffer_, kChunk);
    if (got < 0) return ReadResult::kReadError;
    if (got == 0) break;
    running = Crc32(running, buffer_, static_cast<size_t>(got));
    total += static_cast<uint64_t>(got);
    bool ok = toEncoder ? encoder_->Write(buffer_, static_cast<size_t>(got))
                        : output_.WritePacked(buffer_, static_cast<size_t>(got));
    if (!ok) return ReadResult::kOutputError;
    if (countProgress) {
      bytesRead_ += static_cast<uint64_t>(got);
      log_.Progress(bytesRead_, progressTotal_, input.diskName);
    }
  }
  *crc = ~running;
  *size = total;
  return ReadResult::kDone;
}

PackResult EntryPacker::Store(intptr_t file, const InputEntry& input, PackedEntry& packed,
                              bool again) {
  if (again && !os::SeekFile(file, 0, 0, nullptr)) {
    return Fail("Cannot read %s", input.diskName, PackResult::kSkipped);
  }
  spool_.Reset();
  if (packed.encrypted) encryptor_.Restart();
  output_.Start(packed.encrypted);
  uint32_t crc = 0;
  uint64_t size = 0;
  ReadResult read = ReadAll(file, input, false, !again, &crc, &size);
  if (read == ReadResult::kReadError) return Fail("Cannot read %s", input.diskName, PackResult::kSkipped);
  if (read == ReadResult::kOutputError || !output_.Finish()) {
    return Fail("Cannot write the temporary data of %s", input.diskName, PackResult::kFailed);
  }
  // Read twice, the file must read the same both times, or the header would describe data that
  // is not there.
  if (again && (crc != packed.dataCrc || size != packed.unpackedSize)) {
    return Fail("%s changed while it was being read: left out", input.diskName, PackResult::kSkipped);
  }
  packed.dataCrc = crc;
  packed.unpackedSize = size;
  packed.method = kMethodStored;
  // Stored data needs no unpacker, but the reader derives no key for versions below 29.
  packed.unpackVersion = packed.encrypted ? kUnpackVersionPacked : kUnpackVersionStored;
  packed.solid = false;
  return PackResult::kPacked;
}

PackResult EntryPacker::Pack(const InputEntry& input, PackedEntry& packed) {
  packed = PackedEntry();
  intptr_t file = os::OpenRegularFile(input.diskName, input.diskNameW);
  if (file == os::kInvalid) return Fail("Cannot open %s", input.diskName, PackResult::kSkipped);

  PackResult result = PackResult::kPacked;
  spool_.Reset();
  packed.encrypted = password_[0] != 0;
  if (packed.encrypted && !encryptor_.Begin(password_, packed.salt)) {
    os::CloseFile(file);
    return Fail("Cannot draw a random salt for %s", input.diskName, PackResult::kFailed);
  }
  output_.Start(packed.encrypted);

  if (encoder_ == nullptr || input.size == 0) {
    result = Store(file, input, packed, false);
    os::CloseFile(file);
    return result;
  }

  bool solidNow = solid_ && streamStarted_;
  if (!encoder_->BeginFile(solidNow, output_)) {
    os::CloseFile(file);
    return Fail("Not enough memory to compress %s", input.diskName, PackResult::kFailed);
  }
  ReadResult read = ReadAll(file, input, true, true, &packed.dataCrc, &packed.unpackedSize);
  if (read != ReadResult::kDone) {
    // Close the file in the stream and forget it, so the next solid file follows what the
    // unpacker will really have seen.
    encoder_->EndFile();
    encoder_->DiscardFile();
    os::CloseFile(file);
    if (read == ReadResult::kReadError) return Fail("Cannot read %s", input.diskName, PackResult::kSkipped);
    return Fail("Cannot compress %s (out of memory or temporary space)", input.diskName,
                PackResult::kFailed);
  }
  if (!encoder_->EndFile()) {
    encoder_->DiscardFile();
    os::CloseFile(file);
    return Fail("Cannot compress %s (out of memory or temporary space)", input.diskName,
                PackResult::kFailed);
  }
  if (output_.Count() < packed.unpackedSize) {
    if (!output_.Finish()) {
      os::CloseFile(file);
      return Fail("Cannot write the temporary data of %s", input.diskName, PackResult::kFailed);
    }
    packed.method = static_cast<uint8_t>(kMethodStored + encoder_->Level());
    packed.unpackVersion = static_cast<uint8_t>(LzEncoder::kUnpackVersion);
    packed.solid = solidNow;
    streamStarted_ = true;
    os::CloseFile(file);
    return PackResult::kPacked;
  }
  encoder_->DiscardFile();
  result = Store(file, input, packed, true);
  os::CloseFile(file);
  return result;
}
