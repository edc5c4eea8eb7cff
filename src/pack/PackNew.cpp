// The new entries: the inputs no kept entry took, packed on the scheduler's threads (or in one
// stream, in name order, where the archive is solid in one stream), and how an entry is written:
// its header and packed data, split over as many volumes as it needs.
#include "pack/PackJob.h"

#include <string>
#include <thread>
#include <vector>

#include "archive/BlockFormat.h"
#include "pack/ArchiveWriter.h"
#include "pack/NameEncoding.h"
#include "pack/PublisherText.h"
#include "pack/SolidGroups.h"
#include "platform/Crc32.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"

namespace {

constexpr size_t kCopyChunk = 1u << 20;

// The time of a block the maker makes: the fixed time when one is given, otherwise the time of
// the file it comes from. Never the time of the run, so that the same inputs give the same bytes.
TimeRecord BlockTime(int64_t fixedTime, const char* sourceFile) {
  FileTime utc = 0;
  if (fixedTime >= 0) {
    // Seconds since 1970 to 100 ns units since 1601.
    utc = (static_cast<FileTime>(fixedTime) + 11644473600ull) * 10000000ull;
  } else {
    FoundEntry found;
    if (LookUp(sourceFile, nullptr, &found)) utc = found.rawWrite;
  }
  TimeRecord time;
  if (utc != 0) time.FromFileTime(utc);
  return time;
}

PpmUse ChosenPpmUse(const PackOptions& options, int level) {
  if (options.ppmAlways) return PpmUse::kAlways;
  if (level == LzEncoder::kMaxLevel && !options.ppmNever) return PpmUse::kWhenSmaller;
  return PpmUse::kNever;
}

PpmOptions ChosenPpmOptions(const PackOptions& options, PpmUse use) {
  PpmOptions chosen;
  chosen.order = options.ppmOrder != 0           ? options.ppmOrder
                 : use == PpmUse::kWhenSmaller ? PackOptions::kChosenPpmOrder
                                               : PackOptions::kForcedPpmOrder;
  chosen.megabytes = options.ppmMegabytes;
  return chosen;
}

}  // namespace

uint32_t DosTimeOf(TimeRecord& time) {
  if (!time.IsSet() || time.year < 1980) {
    time = TimeRecord();
    time.year = 1980;
    time.month = 1;
    time.day = 1;
  } else if (time.year > 2107) {
    time = TimeRecord();
    time.year = 2107;
    time.month = 12;
    time.day = 31;
    time.hour = 23;
    time.minute = 59;
    time.second = 58;
  }
  return time.ToDosTime();
}

// Like the LZ encoder, the model takes its arena on the first file that uses it.
PackJob::Packing::Packing(const PackJob& job, Spool& spool)
    : spool(spool),
      encoder(job.level_ > 0 ? job.level_ : LzEncoder::kMinLevel),
      compresses(job.level_ > 0 || job.options_.ppmAlways),
      ppmUse(ChosenPpmUse(job.options_, job.level_)),
      ppmOptions(ChosenPpmOptions(job.options_, ppmUse)),
      ppm(ppmOptions),
      packer(compresses ? &encoder : nullptr, job.solid_, job.options_.password.Text(), spool, job.log_) {
  encoder.SetFilters(job.options_.filters && job.level_ >= 3);
  if (ppmUse != PpmUse::kNever) packer.UsePpm(&ppm, ppmUse);
  for (size_t i = 0; i < job.collector_.Count(); ++i) totalInput += job.collector_[i].size;
  if (job.existing_.RepacksEntries()) {
    for (size_t i = 0; i < job.existing_.Count(); ++i) totalInput += job.existing_[i].size;
  }
  packer.SetProgressTotal(totalInput);
}

int PackJob::WriteNewEntries(Packing& packing) {
  if (solid_ && (options_.solidGroupBytes == 0 || existing_.IsSolid())) {
    // One stream: the new inputs continue the packer's stream in name order (as they do the
    // stream of the solid archive added to).
    for (size_t i = 0; i < collector_.Count(); ++i) {
      if (log_.Cancelled()) return Cancel();
      if (taken_[i]) continue;
      int result = WriteInput(collector_[i], packing.packer, packing.spool);
      if (result != kPackOk) return result;
    }
  } else {
    PackSettings settings;
    settings.level = level_;
    settings.filters = options_.filters && level_ >= 3;
    settings.packing = packing.compresses;
    settings.ppmUse = packing.ppmUse;
    settings.ppm = packing.ppmOptions;
    settings.password = options_.password.Text();
    settings.threads = options_.threads > 0 ? options_.threads : std::thread::hardware_concurrency();
    settings.tempBase = naming_.FirstName();
    settings.temporary = &temporary_;
    packing.spool.Reset();  // the workers' spools take its name
    int result = PackNewInputs(settings, packing);
    if (result != kPackOk) return result;
  }
  return kPackOk;
}

int PackJob::PackNewInputs(const PackSettings& settings, Packing& packing) {
  std::vector<const InputEntry*> inputs;
  for (size_t i = 0; i < collector_.Count(); ++i) {
    if (!taken_[i]) inputs.push_back(&collector_[i]);
  }
  std::vector<const InputEntry*> ordered;
  std::vector<PackUnit> units;
  PlanPackUnits(inputs.data(), inputs.size(), solid_, options_.solidGroupBytes, ordered, units);

  class Writer : public PackedEntryWriter {
   public:
    Writer(PackJob& run, EntryPacker& packer) : run_(run), packer_(packer) {}
    int Write(const InputEntry& input, PackResult result, const PackedEntry& packed,
              Spool& data) override {
      if (run_.log_.Cancelled()) return run_.Cancel();
      GivenPacking given = {result, &packed};
      return run_.WriteInput(input, packer_, data, nullptr, &given);
    }

   private:
    PackJob& run_;
    EntryPacker& packer_;
  } writer(*this, packing.packer);
  PackScheduler scheduler(settings, log_);
  scheduler.SetProgress(packing.packer.BytesRead(), packing.totalInput);
  return scheduler.Run(ordered.data(), units.data(), units.size(), writer);
}

// Packs and writes one input; kPackOk also when the input was reported and left out.
int PackJob::WriteInput(const InputEntry& input, EntryPacker& packer, Spool& spool,
                    const ExistingEntry* kept, const GivenPacking* given) {
  char oem[kNameSize];
  bool unicode = false;
  if (!WideToOemName(input.storedName, oem, sizeof(oem)) ||
      !BuildNameField(oem, input.storedName, nameField_, &unicode)) {
    Report("Cannot store the name of %s: too long for the archive", input.diskName);
    ++problems_;
    return kPackOk;
  }
  FileHeader header{};
  header.blockType = kBlockFile;
  // Where the system keeps modes, the entry carries its mode as a Unix host's does; readers
  // on Windows turn that into plain attributes.
  header.hostSystem = input.posixMode != 0 ? kHostUnix : kHostWindows;
  header.mtime = input.mtime;
  header.dosTime = DosTimeOf(header.mtime);
  header.attributes = input.posixMode != 0 ? input.posixMode : input.attributes;
  if (kept != nullptr) {
    header.hostSystem = kept->hostSystem;
    header.mtime = kept->mtime;
    header.dosTime = DosTimeOf(header.mtime);
    header.attributes = kept->attributes;
  }
  header.flags = kFileExtendedTime | (unicode ? kFileUnicodeName : 0);
  if (input.isDirectory) {
    header.flags |= kFileDirectoryMask;
    header.method = kMethodStored;
    header.unpackVersion = kUnpackVersionStored;
    if (!WriteEntry(header, nameField_, nullptr, false, input.diskName)) return kPackFailed;
    if (kept == nullptr) ++summary_.folders;
    return kPackOk;
  }

  PackedEntry packed;
  PackResult result = given != nullptr ? given->result : packer.Pack(input, packed);
  if (given != nullptr) packed = *given->packed;
  if (result == PackResult::kSkipped) {
    ++problems_;
    return kPackOk;
  }
  if (result == PackResult::kWriteFailed && !log_.Cancelled()) failure_ = kPackWriteFailed;
  if (result != PackResult::kPacked) return log_.Cancelled() ? Cancel() : kPackFailed;
  if (packed.encrypted) {
    header.flags |= kFileEncrypted | kFileSalt;
    MemCopy(header.salt, packed.salt, kSaltSize);
  }
  // Stored files carry the solid flag too (the reader ignores it for them); a packed file
  // carries it only when its stream really continues an earlier one.
  bool solid = packed.method == kMethodStored ? solid_ && !firstFile_ : packed.solid;
  if (solid) header.flags |= kFileSolid;
  header.method = packed.method;
  header.unpackVersion = packed.unpackVersion;
  header.dataCrc = packed.dataCrc;
  header.totalUnpackedSize = packed.unpackedSize;
  if (!WriteEntry(header, nameField_, &spool, packed.encrypted, input.diskName)) return kPackFailed;
  firstFile_ = false;
  if (kept != nullptr) return kPackOk;
  ++summary_.files;
  summary_.bytesIn += packed.unpackedSize;
  return kPackOk;
}

// Writes one entry, split over as many volumes as it needs. A part that continues in the next
// volume carries the CRC of its own packed bytes; the last part carries the file's CRC.
bool PackJob::WriteEntry(FileHeader& header, const DynArray<uint8_t>& nameField, Spool* data,
                     bool encrypted, const char* displayName) {
  const uint64_t total = data != nullptr ? data->Size() : 0;
  const uint32_t fileCrc = header.dataCrc;
  const uint16_t baseFlags = static_cast<uint16_t>(header.flags & ~(kFileSplitBefore | kFileSplitAfter));
  // Every part gets the same header size: the 64-bit size fields are chosen from the whole entry.
  const uint64_t sizeHint = total > header.totalUnpackedSize ? total : header.totalUnpackedSize;
  if (data != nullptr && !data->Rewind()) return Report("Cannot read back the temporary data of the archive");

  uint64_t remaining = total;
  bool first = true;
  for (;;) {
    header.flags = static_cast<uint16_t>(baseFlags | (first ? 0 : kFileSplitBefore));
    header.totalPackedSize = remaining;
    if (!BuildEntryBlock(header, nameField.Data(), nameField.Size(), nullptr, 0, sizeHint, header_)) {
      return Report("The header of %s would be too large", displayName);
    }
    const uint64_t onDisk = sealer_.SealedSize(header_.Size());
    // Encrypted data splits only between whole AES blocks.
    const uint64_t least = remaining == 0 ? 0 : remaining < 16 || !encrypted ? 1 : 16;
    const uint64_t room = writer_.Room();
    if (room < onDisk + least) {
      if (writer_.AtVolumeStart()) return Report("The volume size is too small to hold %s", displayName);
      if (!writer_.NextVolume()) return WriteFailed();
      continue;
    }
    uint64_t part = remaining < room - onDisk ? remaining : room - onDisk;
    const bool more = part < remaining;
    if (more && encrypted) part &= ~uint64_t{15};
    if (more) header.flags |= kFileSplitAfter;
    header.totalPackedSize = part;
    header.dataCrc = more ? 0 : fileCrc;
    BuildEntryBlock(header, nameField.Data(), nameField.Size(), nullptr, 0, sizeHint, header_);
    sealer_.Seal(header_, sealed_);
    const int64_t headerAt = writer_.Position();
    if (!writer_.Write(sealed_.Data(), sealed_.Size())) return WriteFailed();
    uint32_t partCrc = 0;
    if (part > 0 && !CopyPart(*data, part, &partCrc)) return false;
    if (more) {
      header.dataCrc = partCrc;
      BuildEntryBlock(header, nameField.Data(), nameField.Size(), nullptr, 0, sizeHint, header_);
      sealer_.Seal(header_, sealed_);
      if (!writer_.Patch(headerAt, sealed_.Data(), sealed_.Size())) return WriteFailed();
    }
    remaining -= part;
    if (!more) return true;
    if (!writer_.NextVolume()) return WriteFailed();
    first = false;
  }
}

bool PackJob::CopyPart(Spool& spool, uint64_t size, uint32_t* crc) {
  if (copyBuffer_.Size() < kCopyChunk) copyBuffer_.Resize(kCopyChunk);
  uint8_t* buffer = copyBuffer_.Data();
  uint32_t running = 0xFFFFFFFFu;
  while (size > 0) {
    int want = size < kCopyChunk ? static_cast<int>(size) : static_cast<int>(kCopyChunk);
    int got = spool.Read(buffer, want);
    if (got <= 0) return Report("Cannot read back the temporary data of the archive");
    running = Crc32(running, buffer, static_cast<size_t>(got));
    if (!writer_.Write(buffer, static_cast<size_t>(got))) return WriteFailed();
    size -= static_cast<uint64_t>(got);
  }
  *crc = ~running;
  return true;
}

// The comment goes into a "CMT" service block right after the main block, packed when that
// is smaller. It is never encrypted: the module reads it before any password is known. A script
// written in UTF-8 or UTF-16 goes in as UTF-16, which says what it is (PublisherText.h).
bool PackJob::WriteComment(const DynArray<uint8_t>& file, Spool& spool) {
  DynArray<uint8_t> text;
  const bool utf16 = StoredCommentOf(file, text);
  FileHeader header{};
  header.blockType = kBlockService;
  header.flags = 0;
  header.hostSystem = kHostWindows;
  header.mtime = BlockTime(options_.fixedTime, options_.commentFile);
  header.dosTime = DosTimeOf(header.mtime);
  header.attributes = utf16 ? kCommentIsUtf16 : 0;  // the sub-flags
  header.totalUnpackedSize = text.Size();
  header.dataCrc = ~Crc32(0xFFFFFFFFu, text.Data(), text.Size());
  header.method = kMethodStored;
  header.unpackVersion = kUnpackVersionStored;

  spool.Reset();
  bool packed = false;
  if (level_ > 0) {
    LzEncoder encoder(level_);
    std::vector<uint8_t> out;
    if (encoder.Encode(text.Data(), text.Size(), false, out) && out.size() < text.Size()) {
      if (!spool.Append(out.data(), out.size())) return TemporaryWriteFailed();
      header.method = static_cast<uint8_t>(kMethodStored + encoder.Level());
      header.unpackVersion = static_cast<uint8_t>(LzEncoder::kUnpackVersion);
      packed = true;
    }
  }
  if (!packed && !spool.Append(text.Data(), text.Size())) return TemporaryWriteFailed();
  DynArray<uint8_t> name;
  name.Push('C');
  name.Push('M');
  name.Push('T');
  return WriteEntry(header, name, &spool, false, "the comment");
}
