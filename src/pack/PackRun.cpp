#include "pack/PackRun.h"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "archive/MarkerSearch.h"
#include "archive/VolumeSequence.h"
#include "host/MessageBlock.h"
#include "pack/ArchiveLock.h"
#include "pack/ArchiveReplacement.h"
#include "pack/ArchiveWriter.h"
#include "encode/PpmBlockCoder.h"
#include "pack/EntryPacker.h"
#include "pack/ExistingArchive.h"
#include "pack/FileCollector.h"
#include "pack/HeaderCrypt.h"
#include "pack/KeptEntryCheck.h"
#include "pack/KeptEntryDecoder.h"
#include "pack/ModuleCheck.h"
#include "pack/NameEncoding.h"
#include "pack/PackScheduler.h"
#include "pack/SolidGroups.h"
#include "pack/Spool.h"
#include "pack/PublisherText.h"
#include "pack/TemporaryNames.h"
#include "pack/VolumeWriter.h"
#include "platform/Crc32.h"
#include "platform/DiskFile.h"
#include "platform/FileSystem.h"
#include "platform/OsBackend.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

namespace {

// The reader looks for the marker from offset 7 through this offset, so a module longer than
// it would hide the archive behind it.
constexpr size_t kLargestModule = kMarkerSearchWindow;
constexpr size_t kSmallestModule = kMarkerSize;
// The comment is an installation script; anything near this size is a mistake, not a script.
constexpr size_t kLargestComment = 64u << 20;
constexpr size_t kSpoolMemory = 32u << 20;
constexpr size_t kCopyChunk = 1u << 20;

// DOS times cover 1980 to 2107; times outside are pinned to the nearest end, so the header's
// DOS time and the extended time always describe the same moment.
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

// The inputs by stored name, for finding the one that replaces an entry of the archive added to.
class InputIndex {
 public:
  static constexpr size_t kNone = ~size_t{0};
  explicit InputIndex(const FileCollector& inputs) : inputs_(inputs) {
    order_.Resize(inputs.Count());
    for (size_t i = 0; i < inputs.Count(); ++i) order_[i] = i;
    std::sort(order_.Data(), order_.Data() + order_.Size(), [&inputs](size_t a, size_t b) {
      return CompareStored(inputs[a].storedName, inputs[b].storedName) < 0;
    });
  }
  // Names match exactly: an entry whose name differs in case is another entry.
  size_t Find(const wchar16* name) const {
    const size_t* end = order_.Data() + order_.Size();
    const size_t* at = std::lower_bound(order_.Data(), end, name, [this](size_t i, const wchar16* n) {
      return CompareStored(inputs_[i].storedName, n) < 0;
    });
    return at != end && CompareStored(inputs_[*at].storedName, name) == 0 ? *at : kNone;
  }

 private:
  static int CompareStored(const wchar16* a, const wchar16* b) {
    for (; *a == *b; ++a, ++b) {
      if (*a == 0) return 0;
    }
    return *a < *b ? -1 : 1;
  }
  const FileCollector& inputs_;
  DynArray<size_t> order_;
};

// Whether an input replaces the entry of the same name: as tar and zip do, by size and time, to
// the precision the archive keeps.
bool Differs(const ExistingEntry& old, const InputEntry& input) {
  if (old.isDirectory != input.isDirectory) return true;
  if (!input.isDirectory && old.size != input.size) return true;
  TimeRecord stored = input.mtime;
  DosTimeOf(stored);
  return stored.ToUtcValue() != old.modified;
}

class Run {
 public:
  Run(const PackOptions& options, PackLog& log, PackSummary& summary)
      : options_(options), log_(log), summary_(summary) {}

  int Execute(const char* archivePath, const char* const* inputs, size_t inputCount);
  // What a kPackFailed of Execute stands for: the code of the failure that ended the run.
  int Failure() const { return failure_; }

 private:
  bool Report(const char* format, const char* name = "");
  bool AppendMessageBlock(DynArray<uint8_t>& module);
  bool Brand(DynArray<uint8_t>& module);
  bool ReadWholeFile(const char* path, size_t smallest, size_t largest, const char* what,
                     DynArray<uint8_t>& out);
  bool WriteComment(const DynArray<uint8_t>& text, Spool& spool);
  bool WriteEntry(FileHeader& header, const DynArray<uint8_t>& nameField, Spool* data,
                  bool encrypted, const char* displayName);
  bool CopyPart(Spool& spool, uint64_t size, uint32_t* crc);
  // `kept`, when given, is the entry of the archive added to that the input packs again: its
  // header keeps the entry's host, attributes and time, and it does not count as a new file.
  // `given`, when given, is the input packed already (by the scheduler), with its data in `spool`.
  struct GivenPacking {
    PackResult result;
    const PackedEntry* packed;
  };
  int WriteInput(const InputEntry& input, EntryPacker& packer, Spool& spool,
                 const ExistingEntry* kept = nullptr, const GivenPacking* given = nullptr);
  // Packs the inputs no entry of the archive added to took, on the scheduler's threads.
  int PackNewInputs(const FileCollector& collector, const DynArray<bool>& taken,
                    const PackSettings& settings, EntryPacker& packer, uint64_t progressTotal);
  int CopyKept(ExistingArchive& existing, const ExistingEntry& old);
  int RepackKept(ExistingArchive& existing, const ExistingEntry& old, const char* dataFile,
                 EntryPacker& packer, Spool& spool);
  int RefuseKept(KeptEntryDecoder::Result result);
  int PutInPlace(const ExistingArchive& existing);
  // The writer's temporary files go with the run; nothing appears under the final names.
  int Cancel() {
    log_.Error("Interrupted: no archive written");
    return kPackCancelled;
  }
  bool WriteFailed() {
    failure_ = kPackWriteFailed;
    return Report("Cannot write %s", writer_.CurrentName());
  }
  bool TemporaryWriteFailed() {
    failure_ = kPackWriteFailed;
    return Report("Cannot write the temporary data of the archive");
  }

  const PackOptions& options_;
  PackLog& log_;
  PackSummary& summary_;
  OutputNaming naming_;
  HeaderSealer sealer_;
  TemporaryNames temporary_;
  ArchiveLock lock_;  // released after the writer has removed what it leaves behind
  VolumeWriter writer_;
  int level_ = 3;
  DynArray<uint8_t> header_, sealed_, copyBuffer_, nameField_;
  // Solid on request, or because the archive added to is: its entries are packed again into one
  // stream with the new ones.
  bool solid_ = false;
  uint64_t volumeSize_ = 0;  // 0: one file
  char existingPath_[kNameSize] = {};  // the archive added to
  bool firstFile_ = true;
  uint32_t problems_ = 0;
  int failure_ = kPackFailed;
};

// An existing file under the archive's name is replaced only when it is an archive (or an
// installer carrying one): a slip in the argument order must not cost the user a file.
bool ExistsAsOtherFile(const char* path) {
  DiskFile file;
  file.reportErrors = false;
  if (!file.Open(path, nullptr, false)) return false;
  DynArray<uint8_t> head;
  head.Resize(kMarkerSearchBuffer);
  int got = file.ReadRaw(head.Data(), static_cast<int>(head.Size()));
  file.Close();
  return got <= 0 || FindArchiveMarker(head.Data(), static_cast<size_t>(got)) < 0;
}

bool Run::Report(const char* format, const char* name) {
  // A run that was asked to stop says only that (CreateArchive does): its writes fail on purpose.
  if (log_.Cancelled()) return false;
  char text[2 * kNameSize];
  Format(text, sizeof(text), format, ShownPathText(name).text);
  log_.Error(text);
  return false;
}

bool Run::ReadWholeFile(const char* path, size_t smallest, size_t largest, const char* what,
                        DynArray<uint8_t>& out) {
  char text[2 * kNameSize];
  intptr_t file = os::OpenFile(path, nullptr, false, true);
  if (file == os::kInvalid) {
    Format(text, sizeof(text), "Cannot open the %s %s", what, ShownPathText(path).text);
    log_.Error(text);
    failure_ = kPackOpenFailed;
    return false;
  }
  int64_t length = 0;
  bool ok = os::SeekFile(file, 0, 2, &length) && os::SeekFile(file, 0, 0, nullptr);
  if (ok && (length < static_cast<int64_t>(smallest) || length > static_cast<int64_t>(largest))) {
    Format(text, sizeof(text), "The %s %s must be %u to %u bytes long", what, path,
           static_cast<unsigned>(smallest), static_cast<unsigned>(largest));
    log_.Error(text);
    os::CloseFile(file);
    return false;
  }
  if (ok) {
    out.Resize(static_cast<size_t>(length));
    size_t done = 0;
    while (ok && done < out.Size()) {
      int got = os::ReadFile(file, out.Data() + done, static_cast<int>(out.Size() - done));
      if (got <= 0) ok = false;
      else done += static_cast<size_t>(got);
    }
  }
  os::CloseFile(file);
  if (!ok) {
    Format(text, sizeof(text), "Cannot read the %s %s", what, path);
    log_.Error(text);
  }
  return ok;
}

bool Run::CopyPart(Spool& spool, uint64_t size, uint32_t* crc) {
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

// Writes one entry, split over as many volumes as it needs. A part that continues in the next
// volume carries the CRC of its own packed bytes; the last part carries the file's CRC.
bool Run::WriteEntry(FileHeader& header, const DynArray<uint8_t>& nameField, Spool* data,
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

// The comment goes into a "CMT" service block right after the main block, packed when that
// is smaller. It is never encrypted: the module reads it before any password is known. A script
// written in UTF-8 or UTF-16 goes in as UTF-16, which says what it is (PublisherText.h).
bool Run::WriteComment(const DynArray<uint8_t>& file, Spool& spool) {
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

// The message block goes right behind the module, marked and zero-terminated, so that the module
// finds it before the archive and its text ends before the archive's bytes begin.
bool Run::AppendMessageBlock(DynArray<uint8_t>& module) {
  DynArray<uint8_t> block;
  // Read in full: a file saved as UTF-16 is twice the size of the block it gives.
  if (!ReadWholeFile(options_.messageBlockPath, 1, 2 * kMessageBlockMaxStored + 2, "message block",
                     block)) {
    return false;
  }
  StoredMessageBlockOf(block);
  uint8_t marker[kMessageMarkerSize];
  GetMessageMarker(marker);
  bool marked = block.Size() >= kMessageMarkerSize &&
                MemEqual(block.Data(), marker, kMessageMarkerSize) == 0;
  // A marker the maker adds gets a line of its own: the marker's line never holds an entry, so a
  // first entry written on it would be lost without a word.
  const char kMarkerLineEnd[] = "\r\n";
  const size_t added = marked ? 0 : kMessageMarkerSize + sizeof(kMarkerLineEnd) - 1;
  size_t stored = block.Size() + added;
  if (stored > kMessageBlockMaxStored) {
    Report("The message block %s is too large: at most 64 KiB with its marker",
           options_.messageBlockPath);
    return false;
  }
  if (FindArchiveMarker(block.Data(), block.Size()) >= 0) {
    Report("The message block %s holds an archive", options_.messageBlockPath);
    return false;
  }
  size_t start = module.Size();
  module.Resize(start + stored + 1);
  uint8_t* out = module.Data() + start;
  if (!marked) {
    MemCopy(out, marker, kMessageMarkerSize);
    MemCopy(out + kMessageMarkerSize, kMarkerLineEnd, added - kMessageMarkerSize);
    out += added;
  }
  MemCopy(out, block.Data(), block.Size());
  out[block.Size()] = 0;
  if (module.Size() > kLargestModule) {
    Report("The module and the message block do not fit before the archive");
    return false;
  }
  return true;
}

// The module copy gets the publisher's resources. What the module finds by searching its own file
// must still be found only where the maker puts it: a picture or icon may hold any bytes.
bool Run::Brand(DynArray<uint8_t>& module) {
  std::vector<uint8_t> image(module.Data(), module.Data() + module.Size());
  std::string error;
  std::vector<std::string> notes;
  if (!BrandModule(image, options_.branding, &error, &notes)) {
    log_.Error((error + ": no archive written").c_str());
    return false;
  }
  for (const std::string& note : notes) log_.Note(note.c_str());
  uint8_t marker[kMessageMarkerSize];
  GetMessageMarker(marker);
  const bool messageMarker =
      std::search(image.begin(), image.end(), marker, marker + kMessageMarkerSize) != image.end();
  if (FindArchiveMarker(image.data(), image.size()) >= 0 || messageMarker) {
    return Report("The icon, picture or version text holds the bytes that mark an archive or message block: "
                  "no archive written");
  }
  if (image.size() > kLargestModule) {
    return Report("The module with this icon and picture is larger than 512 KiB, and the archive must start "
                  "within that: no archive written");
  }
  if (!IsSelfExtractingModule(image.data(), image.size())) {
    return Report("The branded module lost its version resource: no archive written");
  }
  module.Resize(image.size());
  MemCopy(module.Data(), image.data(), image.size());
  return true;
}

// Packs and writes one input; kPackOk also when the input was reported and left out.
int Run::WriteInput(const InputEntry& input, EntryPacker& packer, Spool& spool,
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

int Run::PackNewInputs(const FileCollector& collector, const DynArray<bool>& taken,
                       const PackSettings& settings, EntryPacker& packer, uint64_t progressTotal) {
  std::vector<const InputEntry*> inputs;
  for (size_t i = 0; i < collector.Count(); ++i) {
    if (!taken[i]) inputs.push_back(&collector[i]);
  }
  std::vector<const InputEntry*> ordered;
  std::vector<PackUnit> units;
  PlanPackUnits(inputs.data(), inputs.size(), solid_, options_.solidGroupBytes, ordered, units);

  class Writer : public PackedEntryWriter {
   public:
    Writer(Run& run, EntryPacker& packer) : run_(run), packer_(packer) {}
    int Write(const InputEntry& input, PackResult result, const PackedEntry& packed,
              Spool& data) override {
      if (run_.log_.Cancelled()) return run_.Cancel();
      GivenPacking given = {result, &packed};
      return run_.WriteInput(input, packer_, data, nullptr, &given);
    }

   private:
    Run& run_;
    EntryPacker& packer_;
  } writer(*this, packer);
  PackScheduler scheduler(settings, log_);
  scheduler.SetProgress(packer.BytesRead(), progressTotal);
  return scheduler.Run(ordered.data(), units.data(), units.size(), writer);
}

int Run::CopyKept(ExistingArchive& existing, const ExistingEntry& old) {
  if (!existing.CopyTo(old.start, old.end, writer_)) {
    Report("Cannot copy the entries of %s", existingPath_);
    return kPackFailed;
  }
  return kPackOk;
}

// Packs a kept entry of a solid archive again from its decoded data, under its old name and
// metadata; its service blocks (streams, security) are packed on their own and copied as they are.
int Run::RepackKept(ExistingArchive& existing, const ExistingEntry& old, const char* dataFile,
                    EntryPacker& packer, Spool& spool) {
  char diskName[kNameSize];
  StrCopy(diskName, dataFile);
  wchar16 noWideName[1] = {0};
  // Progress and messages name the entry, not the temporary file its data is read from.
  char shownName[kNameSize];
  if (!ToNarrow(old.name, shownName, sizeof shownName)) StrCopy(shownName, diskName);
  InputEntry input{};
  input.diskName = diskName;
  input.diskNameW = noWideName;
  input.shownName = shownName;
  input.storedName = old.name;
  input.isDirectory = old.isDirectory;
  input.size = old.size;
  input.mtime = old.mtime;
  uint32_t left = problems_;
  int result = WriteInput(input, packer, spool, &old);
  if (result != kPackOk) return result;
  // The packer leaves out what it cannot read; a kept entry must not vanish that way.
  if (problems_ != left) {
    Report("Cannot pack the entries of %s again: nothing added", existingPath_);
    return kPackFailed;
  }
  if (!existing.CopyTo(old.servicesStart, old.end, writer_)) {
    Report("Cannot copy the entries of %s", existingPath_);
    return kPackFailed;
  }
  return kPackOk;
}

// The new files take their names, and the old archive's (or set's) files go once they have:
// parts the new set does not write over (fewer volumes, or numbers of another width).
int Run::PutInPlace(const ExistingArchive& existing) {
  ArchiveReplacement replacement(lock_, temporary_, log_);
  for (size_t i = 0; i < existing.VolumeCount(); ++i) replacement.AddOld(existing.VolumeName(i));
  // An archive made anew (-ow) was not read, but its file is replaced all the same.
  if (existing.VolumeCount() == 0 && Exists(existingPath_, nullptr)) replacement.AddOld(existingPath_);
  for (uint32_t v = 0; v < writer_.VolumeCount(); ++v) {
    replacement.AddNew(writer_.TemporaryName(v), writer_.FinalName(v));
  }
  ArchiveReplacement::Outcome outcome = replacement.Commit();
  if (outcome == ArchiveReplacement::Outcome::kFailed) return kPackFailed;
  // Placed, or left for the next run to place: either way the files are no longer the writer's.
  writer_.Placed();
  if (outcome == ArchiveReplacement::Outcome::kStuck) return kPackFailed;
  problems_ += replacement.Warnings();
  return kPackOk;
}

int Run::RefuseKept(KeptEntryDecoder::Result result) {
  switch (result) {
    case KeptEntryDecoder::Result::kWrongPassword:
      Report("Wrong password for %s: nothing added", existingPath_);
      break;
    case KeptEntryDecoder::Result::kUnsupported:
      Report("%s holds entries packed by a method this tool cannot unpack: nothing added",
             existingPath_);
      break;
    case KeptEntryDecoder::Result::kVolumeMissing:
      Report("%s: a volume of the set is missing: nothing added", existingPath_);
      break;
    case KeptEntryDecoder::Result::kWriteFailed:
      Report("Cannot write the temporary data of the archive");
      break;
    case KeptEntryDecoder::Result::kCancelled:
      return Cancel();
    default:
      Report("%s is damaged: nothing added", existingPath_);
      break;
  }
  return kPackFailed;
}

int Run::Execute(const char* archivePath, const char* const* inputs, size_t inputCount) {
  if (options_.level < 0 || options_.level > LzEncoder::kMaxLevel) {
    Report("The compression level must be 0 to 5");
    return kPackFailed;
  }
  if ((options_.ppmOrder != 0 && !PpmBlockCoder::ValidOrder(options_.ppmOrder)) ||
      options_.ppmMegabytes < 1 ||
      options_.ppmMegabytes > 256) {
    Report("The model order must be 2 to 16, 19, 22, ... 64 and its memory 1 to 256 MB");
    return kPackFailed;
  }
  if (options_.encryptHeaders && options_.password.IsEmpty()) {
    Report("Encrypted headers need a password");
    return kPackFailed;
  }
  // A link named as the archive stays a link: the archive it points to is the one changed, and
  // the new files are written beside that one.
  char linkTarget[kNameSize];
  if (IsLink(archivePath, nullptr)) {
    if (!os::FinalPathOf(archivePath, linkTarget, sizeof linkTarget)) {
      Report("%s is a link to no archive: give the archive's own name", archivePath);
      return kPackFailed;
    }
    archivePath = linkTarget;
  }
  if (!temporary_.Init()) {
    Report("Cannot draw a random name for the temporary files");
    return kPackFailed;
  }
  if (!naming_.Init(archivePath, options_.modulePath != nullptr, options_.volumeSize != 0,
                    !options_.oldNaming)) {
    Report("Cannot use %s as the archive name", archivePath);
    return kPackFailed;
  }
  // From here to the end the archive is this run's alone.
  ArchiveLock::Result locked = lock_.Acquire(naming_.LockName(), log_);
  if (locked == ArchiveLock::Result::kCannotCreate) {
    // Beside a new archive, the lock fails where the archive itself would (a missing folder).
    if (os::ReadAttributes(archivePath, nullptr) != kNoAttributes) {
      Report("Cannot create %s, the lock file beside the archive: nothing written", lock_.Name());
    } else {
      Report("Cannot create %s", naming_.FirstName());
    }
    failure_ = kPackCreateFailed;
    return kPackFailed;
  }
  if (locked != ArchiveLock::Result::kLocked) {
    return locked == ArchiveLock::Result::kCancelled ? Cancel() : kPackFailed;
  }
  if (!ArchiveReplacement::FinishInterrupted(lock_, log_)) return kPackFailed;

  // A FIFO, a device or a socket under the archive's name is neither read (that could wait for
  // ever) nor replaced by the new archive.
  for (const char* name : {archivePath, naming_.FirstName()}) {
    FoundEntry found;
    if (LookUp(name, nullptr, &found) && SpecialFileKind(found.posixMode) != nullptr) {
      char text[2 * kNameSize];
      Format(text, sizeof(text), "%s is %s, not an archive: it is left as it is", name,
             SpecialFileKind(found.posixMode));
      log_.Error(text);
      return kPackFailed;
    }
  }
  if (ExistsAsOtherFile(archivePath)) {
    Report("%s exists and is not an archive: it is left as it is", archivePath);
    return kPackFailed;
  }
  // An archive already there is added to, unless the user asks for it made anew. Until the new
  // one is complete under its temporary name, the old one stays as it was.
  ExistingArchive existing;
  // A numbered first volume as the user named it counts too: with ten parts or more it is
  // name.part01.zeb, not the name.part1.zeb that -v derives.
  StrCopy(existingPath_, naming_.FirstName());
  char firstNames[kFirstVolumeNames][kNameSize];
  if (os::ReadAttributes(existingPath_, nullptr) == kNoAttributes &&
      os::ReadAttributes(archivePath, nullptr) != kNoAttributes &&
      FirstVolumeNames(archivePath, true, firstNames) > 0) {
    StrCopyN(existingPath_, archivePath, kNameSize - 1);
  }
  // Anything else under the first volume's name is a stale part of an earlier set, replaced.
  if (!options_.overwrite && os::ReadAttributes(existingPath_, nullptr) != kNoAttributes &&
      !ExistsAsOtherFile(existingPath_) &&
      !existing.Read(existingPath_, options_.password.Text(), options_.encryptHeaders, log_)) {
    return kPackFailed;
  }
  // A volume set is written anew as a volume set: in volumes of the first one's size and under
  // its names, unless -v asks for others.
  volumeSize_ = options_.volumeSize;
  bool newNumbering = options_.volumeSize != 0 && !options_.oldNaming;
  if (existing.IsVolumeSet() && options_.volumeSize == 0) {
    volumeSize_ = static_cast<uint64_t>(existing.FirstVolumeSize());
    newNumbering = existing.NewNumbering();
    if (!naming_.Init(archivePath, false, true, newNumbering)) {
      Report("Cannot use %s as the archive name", archivePath);
      return kPackFailed;
    }
  }
  // Without -m an archive added to keeps its level; a new one takes the default.
  level_ = options_.level;
  if (options_.keepArchiveLevel && existing.IsOpen() && existing.Level() >= 0) level_ = existing.Level();
  // Entries copied whole cannot be split over volumes.
  if (existing.IsOpen() && !existing.IsVolumeSet() && options_.volumeSize != 0) {
    Report("%s exists: adding to it cannot make volumes; -ow makes it anew as volumes",
           existingPath_);
    return kPackFailed;
  }

  DynArray<uint8_t> module, comment;
  if (options_.modulePath != nullptr) {
    if (!ReadWholeFile(options_.modulePath, kSmallestModule, kLargestModule, "module", module)) {
      return kPackFailed;
    }
    if (!IsSelfExtractingModule(module.Data(), module.Size())) {
      Report("%s is not a self-extracting module (zebsfx.exe): no archive written", options_.modulePath);
      return kPackFailed;
    }
    // The reader takes the first marker it meets; one inside the module would hide ours.
    if (FindArchiveMarker(module.Data(), module.Size()) >= 0) {
      Report("The module %s already holds an archive", options_.modulePath);
      return kPackFailed;
    }
  }
  if (options_.modulePath != nullptr && options_.branding.Any() && !Brand(module)) return kPackFailed;
  if (options_.messageBlockPath != nullptr && !AppendMessageBlock(module)) return kPackFailed;
  // An installer added to keeps its module byte for byte, unless another one is given.
  if (options_.modulePath == nullptr && existing.PrefixSize() > 0 && !existing.ReadPrefix(module)) {
    Report("Cannot read the module in front of %s: nothing added", existingPath_);
    return kPackFailed;
  }
  if (options_.commentFile != nullptr &&
      !ReadWholeFile(options_.commentFile, 0, kLargestComment, "comment file", comment)) {
    return kPackFailed;
  }

  FileCollector collector(options_.recurse, &naming_, log_);
  collector.FollowLinks(options_.followLinks);
  for (size_t i = 0; i < inputCount; ++i) collector.Add(inputs[i]);
  collector.DropDuplicates();
  problems_ = collector.Problems();
  if (collector.Count() == 0 && comment.Size() == 0) {
    Report("Nothing to add: no archive written");
    return kPackFailed;
  }

  uint16_t mainFlags = 0;
  uint8_t cryptVersion = 0;
  solid_ = options_.solid || existing.IsSolid();
  if (solid_) mainFlags |= kMainSolid;
  if (volumeSize_ != 0 && newNumbering) mainFlags |= kMainNewNumbering;
  if (options_.encryptHeaders) {
    mainFlags |= kMainEncryptedHeaders | kMainCryptVersion;
    // Headers copied from the archive added to keep their key rule.
    cryptVersion = existing.HeadersEncrypted() ? existing.CryptVersion() : kHeaderCryptVersion;
    if (!sealer_.Enable(options_.password.Text(), cryptVersion >= 36)) {
      Report("Cannot draw a random salt for the headers");
      return kPackFailed;
    }
  }

  char spoolName[kNameSize], keptName[kNameSize];
  if (!temporary_.Make(naming_.FirstName(), "spool", spoolName, sizeof spoolName) ||
      !temporary_.Make(naming_.FirstName(), "kept", keptName, sizeof keptName)) {
    Report("Cannot use %s as the archive name: too long", naming_.FirstName());
    return kPackFailed;
  }
  Spool spool(spoolName, kSpoolMemory);
  if (!writer_.Begin(naming_, temporary_, module, volumeSize_, mainFlags, cryptVersion, sealer_, log_)) {
    Report("Cannot create %s", writer_.CurrentName());
    failure_ = kPackCreateFailed;
    return kPackFailed;
  }
  if (comment.Size() > 0) {
    if (!WriteComment(comment, spool)) return kPackFailed;
  } else if (!existing.CopyTo(existing.CommentStart(), existing.CommentEnd(), writer_)) {
    Report("Cannot copy the comment of %s", existingPath_);
    return kPackFailed;
  }

  // The encoder takes its large buffers on the first file, after the comment's encoder is gone.
  LzEncoder encoder(level_ > 0 ? level_ : LzEncoder::kMinLevel);
  bool packing = level_ > 0 || options_.ppmAlways;
  encoder.SetFilters(options_.filters && level_ >= 3);
  EntryPacker packer(packing ? &encoder : nullptr, solid_, options_.password.Text(),
                     spool, log_);
  // Like the LZ encoder, the model takes its arena on the first file that uses it.
  PpmUse ppmUse = PpmUse::kNever;
  if (options_.ppmAlways) {
    ppmUse = PpmUse::kAlways;
  } else if (level_ == LzEncoder::kMaxLevel && !options_.ppmNever) {
    ppmUse = PpmUse::kWhenSmaller;
  }
  PpmOptions ppmOptions;
  ppmOptions.order = options_.ppmOrder != 0               ? options_.ppmOrder
                     : ppmUse == PpmUse::kWhenSmaller ? PackOptions::kChosenPpmOrder
                                                      : PackOptions::kForcedPpmOrder;
  ppmOptions.megabytes = options_.ppmMegabytes;
  PpmEncoder ppm(ppmOptions);
  if (ppmUse != PpmUse::kNever) packer.UsePpm(&ppm, ppmUse);
  uint64_t totalInput = 0;
  for (size_t i = 0; i < collector.Count(); ++i) totalInput += collector[i].size;
  if (existing.RepacksEntries()) {
    for (size_t i = 0; i < existing.Count(); ++i) totalInput += existing[i].size;
  }
  packer.SetProgressTotal(totalInput);

  // The entries of a solid archive or a volume set come out of it one after another, each
  // through a temporary file beside the archive, so only one entry's data is held at a time.
  KeptEntryDecoder decoder(options_.password.Text(), log_);
  if (existing.RepacksEntries() && !decoder.Open(existingPath_)) {
    Report("Cannot read %s as an archive: nothing added", existingPath_);
    return kPackFailed;
  }
  // Entries copied as they are are decoded once all the same, to check them and the password.
  KeptEntryCheck check(existingPath_, options_.password.Text(), log_);

  // Entries of the archive added to come first, in their order: each is copied as it is, or
  // replaced where an input of the same name differs in size or time; new inputs follow.
  DynArray<bool> taken;
  taken.Resize(collector.Count());
  for (size_t i = 0; i < collector.Count(); ++i) taken[i] = false;
  InputIndex index(collector);
  for (size_t i = 0; i < existing.Count(); ++i) {
    if (log_.Cancelled()) return Cancel();
    const ExistingEntry& old = existing[i];
    size_t match = index.Find(old.name);
    if (match != InputIndex::kNone) taken[match] = true;
    const bool replaced = match != InputIndex::kNone && Differs(old, collector[match]);
    // A replaced entry is decoded all the same: the entries after it continue its stream.
    const bool decode = existing.RepacksEntries() && !old.isDirectory;
    if (decode) {
      KeptEntryDecoder::Result decoded = decoder.DecodeNext(replaced ? nullptr : keptName);
      if (decoded != KeptEntryDecoder::Result::kDecoded) return RefuseKept(decoded);
    }
    // Folders have no data, but the blocks of a volume set cannot be copied from its first file.
    const bool repack = decode || existing.IsVolumeSet();
    if (!replaced && !repack) {
      KeptEntryDecoder::Result checked = check.Check(old);
      if (checked != KeptEntryDecoder::Result::kDecoded) return RefuseKept(checked);
    }
    int result = replaced ? WriteInput(collector[match], packer, spool)
                 : repack ? RepackKept(existing, old, keptName, packer, spool)
                          : CopyKept(existing, old);
    decoder.RemoveOutput();
    if (result != kPackOk) return result;
    if (replaced) {
      ++summary_.replaced;
    } else {
      ++summary_.kept;
    }
  }
  if (solid_ && (options_.solidGroupBytes == 0 || existing.IsSolid())) {
    // One stream: the new inputs continue the packer's stream in name order (as they do the
    // stream of the solid archive added to).
    for (size_t i = 0; i < collector.Count(); ++i) {
      if (log_.Cancelled()) return Cancel();
      if (taken[i]) continue;
      int result = WriteInput(collector[i], packer, spool);
      if (result != kPackOk) return result;
    }
  } else {
    PackSettings settings;
    settings.level = level_;
    settings.filters = options_.filters && level_ >= 3;
    settings.packing = packing;
    settings.ppmUse = ppmUse;
    settings.ppm = ppmOptions;
    settings.password = options_.password.Text();
    settings.threads = options_.threads > 0 ? options_.threads : std::thread::hardware_concurrency();
    settings.tempBase = naming_.FirstName();
    settings.temporary = &temporary_;
    spool.Reset();  // the workers' spools take its name
    int result = PackNewInputs(collector, taken, settings, packer, totalInput);
    if (result != kPackOk) return result;
  }
  existing.Close();
  decoder.Close();
  check.Close();
  spool.Reset();

  if (!writer_.Finish()) {
    WriteFailed();
    return kPackFailed;
  }
  // The last moment a break stops the run; after it the new archive takes the old one's place.
  if (!log_.Committing()) return Cancel();
  int placed = PutInPlace(existing);
  if (placed != kPackOk) return placed;
  summary_.volumes = writer_.VolumeCount();
  summary_.bytesOut = writer_.TotalBytes() - module.Size();
  if (check.Damaged() > 0) return kPackKeptDamaged;
  return problems_ > 0 ? kPackInputsLeftOut : kPackOk;
}

}  // namespace

int CreateArchive(const PackOptions& options, const char* archivePath, const char* const* inputs,
                  size_t inputCount, PackLog& log, PackSummary* summary) {
  PackSummary local;
  PackSummary& result = summary != nullptr ? *summary : local;
  result = PackSummary();
  Run run(options, log, result);
  const int code = run.Execute(archivePath, inputs, inputCount);
  // A break makes the writes fail on purpose; the run says once why it ended.
  if (code == kPackFailed && log.Cancelled()) {
    log.Error("Interrupted: no archive written");
    return kPackCancelled;
  }
  return code == kPackFailed ? run.Failure() : code;
}
