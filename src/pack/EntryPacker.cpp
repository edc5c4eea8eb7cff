#include "pack/EntryPacker.h"

#include "pack/ArchiveWriter.h"
#include "pack/FileCollector.h"
#include "platform/Crc32.h"
#include "platform/OsBackend.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

namespace {
// Also bounds the sample LooksLikeText reads into the same buffer, so it must stay at 64 KB or
// more.
constexpr int kChunk = 1 << 20;

const char* ShownName(const InputEntry& input) {
  return input.shownName != nullptr ? input.shownName : input.diskName;
}
}  // namespace

EntryPacker::EntryPacker(LzEncoder* encoder, bool solid, const char* password, Spool& spool,
                         PackLog& log)
    : encoder_(encoder), solid_(solid), spool_(spool), log_(log), output_(spool, encryptor_) {
  // The copy below takes at most kPasswordSize - 1 characters, so the last byte stays zero and a
  // longer password is cut.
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
  Format(text, sizeof(text), format, ShownPathText(name).text);
  // A stop the user asked for is no failure of this input; the run says why it ends.
  if (!log_.Cancelled()) log_.Error(text);
  return result;
}

// Sets *crc and *size only on kDone; after a failure they keep their old values.
EntryPacker::ReadResult EntryPacker::ReadAll(intptr_t file, const InputEntry& input, Sink sink,
                                             bool countProgress, uint32_t* crc, uint64_t* size) {
  // The register starts as all ones and is complemented at the end, so a file without bytes gets
  // CRC 0.
  uint32_t running = 0xFFFFFFFFu;
  uint64_t total = 0;
  for (;;) {
    // Asked before each read, so a stop waits for one chunk at most. As an output error it becomes
    // kFailed in the callers, which ends the run, where a read error would only skip this file.
    if (log_.Cancelled()) return ReadResult::kOutputError;
    int got = os::ReadFile(file, buffer_, kChunk);
    if (got < 0) return ReadResult::kReadError;
    if (got == 0) break;
    running = Crc32(running, buffer_, static_cast<size_t>(got));
    total += static_cast<uint64_t>(got);
    size_t count = static_cast<size_t>(got);
    bool ok = sink == Sink::kLz    ? encoder_->Write(buffer_, count)
              : sink == Sink::kPpm ? ppm_->Write(buffer_, count)
                                   : output_.WritePacked(buffer_, count);
    if (!ok) return ReadResult::kOutputError;
    // A file may be read up to three times (trial, context model, LZ); only the first pass counts,
    // or progress would run past the total.
    if (countProgress) {
      bytesRead_ += static_cast<uint64_t>(got);
      log_.Progress(bytesRead_, progressTotal_, ShownName(input));
    }
  }
  *crc = ~running;
  *size = total;
  return ReadResult::kDone;
}

PackResult EntryPacker::Store(intptr_t file, const InputEntry& input, PackedEntry& packed,
                              bool again) {
  if (again && !os::SeekFile(file, 0, 0, nullptr)) {
    return Fail("Cannot read %s", ShownName(input), PackResult::kSkipped);
  }
  output_.Settle();
  spool_.Reset();
  if (packed.encrypted) encryptor_.Restart();
  output_.Start(packed.encrypted);
  uint32_t crc = 0;
  uint64_t size = 0;
  ReadResult read = ReadAll(file, input, Sink::kOutput, !again, &crc, &size);
  if (read == ReadResult::kReadError) return Fail("Cannot read %s", ShownName(input), PackResult::kSkipped);
  if (read == ReadResult::kOutputError || !output_.Finish()) {
    return Fail("Cannot write the temporary data of %s", ShownName(input), PackResult::kWriteFailed);
  }
  // Read twice, the file must read the same both times, or the header would describe data that
  // is not there.
  if (again && (crc != packed.dataCrc || size != packed.unpackedSize)) {
    return Fail("%s changed while it was being read: left out", ShownName(input), PackResult::kSkipped);
  }
  packed.dataCrc = crc;
  packed.unpackedSize = size;
  packed.method = kMethodStored;
  // Stored data needs no unpacker, but the reader derives no key for versions below 29.
  packed.unpackVersion = packed.encrypted ? kUnpackVersionPacked : kUnpackVersionStored;
  packed.solid = false;
  return PackResult::kPacked;
}

namespace {

// Counts the bytes of a trial packing without keeping them.
class CountingOutput : public LzOutput {
 public:
  bool WritePacked(const uint8_t*, size_t size) override {
    count += size;
    return true;
  }
  uint64_t count = 0;
};

}  // namespace

bool EntryPacker::LooksLikeText(intptr_t file) {
  // Text: no control bytes other than tab, line breaks and form feed (bytes from 0x80 up count
  // as text, for UTF-8 and the 8-bit code pages).
  int got = os::ReadFile(file, buffer_, 64 * 1024);
  bool rewound = os::SeekFile(file, 0, 0, nullptr);
  if (got <= 0 || !rewound) return false;
  int control = 0;
  for (int i = 0; i < got; i++) {
    uint8_t b = buffer_[i];
    if (b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f') control++;
  }
  // At most one control byte in a hundred: in a full sample of 65536 bytes, 655 still pass (65500)
  // and 656 do not (65600).
  return control * 100 <= got;
}

EntryPacker::ReadResult EntryPacker::EncodePass(intptr_t file, const InputEntry& input,
                                                Sink method, bool solid, LzOutput& out,
                                                bool countProgress, PackedEntry& packed) {
  if (!os::SeekFile(file, 0, 0, nullptr)) return ReadResult::kReadError;
  bool begun = method == Sink::kPpm ? ppm_->BeginFile(solid, out) : encoder_->BeginFile(solid, out);
  if (!begun) return ReadResult::kOutputError;
  ReadResult read = ReadAll(file, input, method, countProgress, &packed.dataCrc, &packed.unpackedSize);
  // The file is ended even after a failed read, since it was begun. A failed end turns only a good
  // read into an output error; a read error stays one, so that Pack skips the file instead of
  // giving up the archive.
  bool ended = method == Sink::kPpm ? ppm_->EndFile() : encoder_->EndFile();
  if (read == ReadResult::kDone && !ended) read = ReadResult::kOutputError;
  if (read != ReadResult::kDone) {
    // Forget the file, so the next solid file follows what the unpacker will really have seen.
    if (method == Sink::kPpm) {
      ppm_->DiscardFile();
    } else {
      encoder_->DiscardFile();
    }
  }
  return read;
}

uint64_t EntryPacker::TrialSize(intptr_t file, Sink method, uint64_t limit) {
  CountingOutput trial;
  if (!os::SeekFile(file, 0, 0, nullptr)) return UINT64_MAX;
  bool ok = method == Sink::kPpm ? ppm_->BeginFile(false, trial) : encoder_->BeginFile(false, trial);
  while (ok && limit > 0) {
    int want = limit < static_cast<uint64_t>(kChunk) ? static_cast<int>(limit) : kChunk;
    int got = os::ReadFile(file, buffer_, want);
    if (got <= 0) break;
    ok = method == Sink::kPpm ? ppm_->Write(buffer_, static_cast<size_t>(got))
                              : encoder_->Write(buffer_, static_cast<size_t>(got));
    limit -= static_cast<uint64_t>(got);
  }
  ok = ok && (method == Sink::kPpm ? ppm_->EndFile() : encoder_->EndFile());
  if (method == Sink::kPpm) {
    ppm_->DiscardFile();
  } else {
    encoder_->DiscardFile();
  }
  return ok ? trial.count : UINT64_MAX;
}

EntryPacker::Sink EntryPacker::ChooseMethod(intptr_t file, const InputEntry& input, bool solidNow,
                                            PackedEntry& packed, uint64_t* lzSize, bool* counted) {
  if (ppmUse_ == PpmUse::kNever) return Sink::kLz;
  if (ppmUse_ == PpmUse::kAlways) return Sink::kPpm;
  if (solid_ && streamMethod_ != Sink::kOutput) return streamMethod_;
  if (!LooksLikeText(file)) return Sink::kLz;
  // A large file is judged by its first part, packed both ways: the model's lead on text shows
  // in a few megabytes, and packing the whole file twice would cost as much again as packing it.
  // Only the first file of a stream is judged, so the trials start streams of their own.
  if (input.size > kTrialBytes && !solidNow) {
    uint64_t lz = TrialSize(file, Sink::kLz, kTrialBytes);
    uint64_t model = TrialSize(file, Sink::kPpm, kTrialBytes);
    return model < lz ? Sink::kPpm : Sink::kLz;
  }
  // A trial LZ packing that only counts; the LZ encoder forgets it again.
  CountingOutput trial;
  ReadResult read = EncodePass(file, input, Sink::kLz, solidNow, trial, true, packed);
  *counted = true;
  if (read != ReadResult::kDone) return Sink::kLz;
  encoder_->DiscardFile();
  *lzSize = trial.count;
  return Sink::kPpm;
}

PackResult EntryPacker::Pack(const InputEntry& input, PackedEntry& packed) {
  packed = PackedEntry();
  intptr_t file = os::OpenRegularFile(input.diskName, input.diskNameW);
  if (file == os::kInvalid) return Fail("Cannot open %s", ShownName(input), PackResult::kSkipped);

  PackResult result = PackResult::kPacked;
  output_.Settle();
  spool_.Reset();
  packed.encrypted = password_[0] != 0;
  if (packed.encrypted && !encryptor_.Begin(password_, packed.salt)) {
    os::CloseFile(file);
    return Fail("Cannot draw a random salt for %s", ShownName(input), PackResult::kFailed);
  }
  output_.Start(packed.encrypted);

  if (encoder_ == nullptr || input.size == 0) {
    result = Store(file, input, packed, false);
    os::CloseFile(file);
    return result;
  }

  bool solidNow = solid_ && streamStarted_;
  uint64_t lzSize = UINT64_MAX;
  bool counted = false;
  Sink method = ChooseMethod(file, input, solidNow, packed, &lzSize, &counted);
  for (;;) {
    output_.Settle();
    spool_.Reset();
    if (packed.encrypted) encryptor_.Restart();
    output_.Start(packed.encrypted);
    ReadResult read = EncodePass(file, input, method, solidNow, output_, !counted, packed);
    counted = true;
    if (read != ReadResult::kDone) {
      os::CloseFile(file);
      if (read == ReadResult::kReadError) return Fail("Cannot read %s", ShownName(input), PackResult::kSkipped);
      return Fail("Cannot compress %s (out of memory or temporary space)", ShownName(input),
                  PackResult::kFailed);
    }
    // A context-model trial that lost to the LZ count is packed again with LZ.
    if (method == Sink::kPpm && lzSize != UINT64_MAX && output_.Count() > lzSize) {
      ppm_->DiscardFile();
      method = Sink::kLz;
      continue;
    }
    break;
  }
  // A file that packs a little larger may be kept packed all the same (see KeepLarger).
  uint64_t allowed = packed.unpackedSize;
  if (solid_ && keepLarger_ && method == Sink::kLz) allowed += packed.unpackedSize / 128 + 64;
  if (output_.Count() < allowed) {
    if (!output_.Finish()) {
      os::CloseFile(file);
      return Fail("Cannot write the temporary data of %s", ShownName(input), PackResult::kWriteFailed);
    }
    int level = method == Sink::kPpm ? LzEncoder::kMaxLevel : encoder_->Level();
    packed.method = static_cast<uint8_t>(kMethodStored + level);
    packed.unpackVersion = static_cast<uint8_t>(LzEncoder::kUnpackVersion);
    packed.solid = solidNow;
    streamStarted_ = true;
    if (solid_) streamMethod_ = method;
    os::CloseFile(file);
    return PackResult::kPacked;
  }
  if (method == Sink::kPpm) {
    ppm_->DiscardFile();
  } else {
    encoder_->DiscardFile();
  }
  result = Store(file, input, packed, true);
  os::CloseFile(file);
  return result;
}
