/*
 * Derives the output names and writes the archive's bytes into one or more temporary files that
 * take their final names at the end. OutputNaming::Init has to succeed before VolumeWriter::Begin,
 * which opens the first file; Write, Patch and NextVolume then work on the current file until
 * Finish or Abort. The lists finals_ and temps_ run in parallel, one entry per volume, and drive
 * both the renaming and the clean-up. Two counts are kept apart: position_ is the offset in the
 * file, used_ the archive bytes charged against the volume size.
 */
#include "pack/VolumeWriter.h"

#include "pack/ArchiveWriter.h"
#include "platform/FaultInjection.h"
#include "platform/OsBackend.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

namespace {

// The caller owns the copy and releases it with Free; running out of memory is raised here, so no
// null gets into the name lists.
char* CopyString(const char* text) {
  size_t size = StrLen(text) + 1;
  char* copy = static_cast<char*>(Alloc(size));
  if (copy == nullptr) RaiseOutOfMemory();
  MemCopy(copy, text, size);
  return copy;
}

bool EndsWithNoCase(const char* text, const char* tail) {
  size_t a = StrLen(text), b = StrLen(tail);
  return a >= b && CompareNoCase(text + a - b, tail) == 0;
}

// Digits followed by '.', as in the "12." of "name.part12.zeb".
bool IsPartNumber(const char* p) {
  if (!IsDigit(static_cast<unsigned char>(*p))) return false;
  while (IsDigit(static_cast<unsigned char>(*p))) ++p;
  return *p == '.';
}

constexpr const char* kTempSuffix = ".zebtmp";

}  // namespace

bool OutputNaming::Init(const char* archivePath, bool selfExtracting, bool volumes,
                        bool newNaming) {
  volumes_ = volumes;
  newNaming_ = volumes && newNaming;
  char base[kNameSize];
  // The 16 spare bytes cover what may be appended: ".part1" and ".zeb" take 10.
  if (StrLen(archivePath) + 16 >= kNameSize || archivePath[0] == 0) return false;
  StrCopy(base, archivePath);
  char ext[kNameSize];
  char* dot = Extension(base);
  // A lone trailing dot counts as no extension: "name." becomes "name.zeb".
  if (dot != nullptr && dot[1] != 0) {
    StrCopy(ext, dot);
    *dot = 0;
  } else {
    if (dot != nullptr) *dot = 0;
    StrCopy(ext, selfExtracting ? ".exe" : ".zeb");
  }
  if (newNaming_) {
    // A stem that already ends in ".partN" is taken as the user naming the first volume.
    char* part = FindLastCharMb(NamePart(base), '.');
    // "name.part3" is cut to "name", while "name.part3a" stays whole because its digits do not
    // reach the end.
    if (part != nullptr && CompareNoCaseN(part, ".part", 5) == 0 && IsDigit(part[5])) {
      const char* digits = part + 5;
      while (IsDigit(static_cast<unsigned char>(*digits))) ++digits;
      if (*digits == 0) *part = 0;
    }
    if (NamePart(base)[0] == 0) return false;
    StrCopy(stemName_, NamePart(base));
    StrCopy(base_, base);
    StrCopy(ext_, ext);
    Format(first_, sizeof(first_), "%s.part1%s", base, ext);
  } else {
    if (NamePart(base)[0] == 0) return false;
    Format(first_, sizeof(first_), "%s%s", base, ext);
  }
  FullPathOf(first_, firstFull_);
  return true;
}

void OutputNaming::Advance(char* name) const { AdvanceVolumeName(name, !newNaming_); }

// Twelve volumes give width 2 and "name.part01.zeb", a hundred give width 3. If the padded name
// would fill the buffer, the unpadded one stays in `out`.
void OutputNaming::FinalFirstName(uint32_t volumeCount, char* out) const {
  StrCopy(out, first_);
  if (!newNaming_ || volumeCount < 10) return;
  unsigned width = 1;
  for (uint32_t n = volumeCount; n >= 10; n /= 10) ++width;
  char name[kNameSize];
  if (Format(name, sizeof(name), "%s.part%0*u%s", base_, static_cast<int>(width), 1u, ext_) <
      static_cast<int>(sizeof(name)) - 1) {
    StrCopy(out, name);
  }
}

bool OutputNaming::IsOwnOutput(const char* path) const {
  // Names first: they are cheap and rule out nearly every file, so the full path is asked for
  // only where a name matches.
  const char* name = NamePart(path);
  const char* own = NamePart(firstFull_);
  // The second test covers temporary names, which are the final name, a random tag and the suffix,
  // as in "name.zeb.1a2b3c4d.zebtmp".
  bool match = CompareNoCase(name, own) == 0 ||
               (EndsWithNoCase(name, kTempSuffix) && CompareNoCaseN(name, own, StrLen(own)) == 0);
  if (!match && volumes_ && newNaming_) {
    size_t stem = StrLen(stemName_);
    match = CompareNoCaseN(name, stemName_, stem) == 0 &&
            CompareNoCaseN(name + stem, ".part", 5) == 0 && IsPartNumber(name + stem + 5);
  } else if (!match && volumes_) {
    // Old naming: the same stem, then a character and two digits (z00, z01, ..., A00).
    const char* ownDot = Extension(own);
    const char* dot = Extension(name);
    size_t stem = ownDot != nullptr ? static_cast<size_t>(ownDot - own) : StrLen(own);
    match = dot != nullptr && static_cast<size_t>(dot - name) == stem &&
            CompareNoCaseN(name, own, stem) == 0 && StrLen(dot) == 4 &&
            IsDigit(static_cast<unsigned char>(dot[2])) && IsDigit(static_cast<unsigned char>(dot[3]));
  }
  if (!match) return false;
  // The same name in another folder is an ordinary input, so the folders must agree as well.
  char full[kNameSize], dir[kNameSize], ownDir[kNameSize];
  FullPathOf(path, full);
  CopyDirPart(full, dir);
  CopyDirPart(firstFull_, ownDir);
  return CompareNoCase(dir, ownDir) == 0;
}

VolumeWriter::~VolumeWriter() {
  if (!finished_) Abort();
  for (size_t i = 0; i < finals_.Size(); ++i) Free(finals_[i]);
  for (size_t i = 0; i < temps_.Size(); ++i) Free(temps_[i]);
}

// Only the addresses of `naming` and `sealer` are kept, so both must outlive the writing. The end
// block's sealed size is measured before anything is written because Room holds that many bytes
// back in each volume.
bool VolumeWriter::Begin(const OutputNaming& naming, const DynArray<uint8_t>& prefix,
                         uint64_t volumeSize, uint16_t mainFlags, uint8_t cryptVersion,
                         const HeaderSealer& sealer) {
  naming_ = &naming;
  sealer_ = &sealer;
  volumeSize_ = volumeSize;
  mainFlags_ = mainFlags;
  cryptVersion_ = cryptVersion;
  DynArray<uint8_t> end;
  BuildEndBlock(0, end);
  endSize_ = sealer.SealedSize(end.Size());
  // The module is not part of the archive: it counts against no volume size.
  return OpenVolume(true) && RawWrite(prefix.Data(), prefix.Size()) && StartVolume(true);
}

bool VolumeWriter::OpenVolume(bool first) {
  char name[kNameSize];
  if (first) {
    StrCopy(name, naming_->FirstName());
  } else {
    // The name continues from the previous volume's, so finals_ must still hold the unpadded names
    // here; Finish replaces them later.
    StrCopy(name, finals_[finals_.Size() - 1]);
    naming_->Advance(name);
  }
  uint8_t tag[4];
  // The tag only keeps temporary names apart, so a failing random source does not stop the run.
  if (!os::FillRandom(tag, sizeof(tag))) MemFill(tag, 0, sizeof(tag));
  char temp[kNameSize];
  if (Format(temp, sizeof(temp), "%s.%02x%02x%02x%02x%s", name, tag[0], tag[1], tag[2], tag[3],
             kTempSuffix) >= static_cast<int>(sizeof(temp)) - 1) {
    StrCopy(current_, name);
    return false;
  }
  StrCopy(current_, name);
  // Both names are listed before the file is created, which keeps the lists the same length and
  // lets Abort find the file whatever happens next.
  finals_.Push(CopyString(name));
  temps_.Push(CopyString(temp));
  handle_ = os::CreateFile(temp, nullptr);
  position_ = 0;
  used_ = 0;
  return handle_ != os::kInvalid;
}

bool VolumeWriter::StartVolume(bool first) {
  uint8_t marker[kMarkerSize];
  GetArchiveMarker(marker);
  uint16_t flags = mainFlags_;
  if (volumeSize_ != 0) {
    flags |= kMainVolume;
    if (first) flags |= kMainFirstVolume;
  }
  DynArray<uint8_t> main;
  BuildMainBlock(flags, cryptVersion_, main);
  if (!Write(marker, kMarkerSize) || !Write(main.Data(), main.Size())) return false;
  // Taken after the marker and main block, so AtVolumeStart turns false with the first byte that
  // follows them.
  startUsed_ = used_;
  return true;
}

// With a volume size of 1000, 100 bytes used and an end block of 20, 880 remain. A full volume
// gives 0 instead of wrapping below zero, and an unlimited one gives 2^62, which leaves callers
// headroom for adding to it.
uint64_t VolumeWriter::Room() const {
  if (volumeSize_ == 0) return uint64_t{1} << 62;
  uint64_t taken = used_ + endSize_;
  return taken >= volumeSize_ ? 0 : volumeSize_ - taken;
}

bool VolumeWriter::RawWrite(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    uint32_t piece = size > 0x100000 ? 0x100000 : static_cast<uint32_t>(size);
    uint32_t written = 0;
    if (handle_ == os::kInvalid || !os::WriteFile(handle_, p, piece, &written)) return false;
    WriteCompleted();
    p += piece;
    size -= piece;
    position_ += piece;
    totalBytes_ += piece;
  }
  return true;
}

// Counts towards the volume size, unlike RawWrite, which Begin uses directly for the module.
bool VolumeWriter::Write(const void* data, size_t size) {
  if (!RawWrite(data, size)) return false;
  used_ += size;
  return true;
}

// `offset` counts from the start of the file, module included, and is valid only until NextVolume
// changes files. The last seek returns to the end, so that the next Write appends instead of
// overwriting what follows the patch.
bool VolumeWriter::Patch(int64_t offset, const void* data, size_t size) {
  int64_t end = position_;
  uint32_t written = 0;
  return handle_ != os::kInvalid && os::SeekFile(handle_, offset, 0, nullptr) &&
         os::WriteFile(handle_, data, static_cast<uint32_t>(size), &written) &&
         os::SeekFile(handle_, end, 0, nullptr);
}

bool VolumeWriter::WriteEnd(bool more) {
  DynArray<uint8_t> end, sealed;
  BuildEndBlock(more ? kEndNextVolume : 0, end);
  sealer_->Seal(end, sealed);
  return Write(sealed.Data(), sealed.Size());
}

bool VolumeWriter::CloseCurrent() {
  if (handle_ == os::kInvalid) return true;
  bool ok = os::CloseFile(handle_);
  // Cleared even when closing failed, so a later Abort does not close the same handle twice.
  handle_ = os::kInvalid;
  return ok;
}

// The order matters: the end block has to go into the old file before it is closed. Returns false
// for a single-file archive, which cannot be split.
bool VolumeWriter::NextVolume() {
  return volumeSize_ != 0 && WriteEnd(true) && CloseCurrent() && OpenVolume(false) &&
         StartVolume(false);
}

bool VolumeWriter::Finish() {
  if (!WriteEnd(false) || !CloseCurrent()) return false;
  // Only now is the number of volumes known, and with it the width of their numbers.
  char name[kNameSize];
  naming_->FinalFirstName(VolumeCount(), name);
  // Every final name is rebuilt from the first one before any file is renamed; the temporary names
  // keep their old numbers.
  for (size_t i = 0; i < finals_.Size(); ++i) {
    if (i > 0) naming_->Advance(name);
    Free(finals_[i]);
    finals_[i] = CopyString(name);
  }
  for (size_t i = 0; i < temps_.Size(); ++i) {
    StrCopy(current_, finals_[i]);
    // Renaming does not replace on every system; an archive of the same name is replaced.
    if (os::ReadAttributes(finals_[i], nullptr) != kNoAttributes) os::RemoveFile(finals_[i], nullptr);
    // A failure leaves finished_ false, so the destructor's Abort removes the volumes already
    // placed along with the remaining temporary files.
    if (!os::MoveFile(temps_[i], finals_[i])) return false;
    // From here on the final name is ours: Abort removes it rather than the temporary one.
    Free(temps_[i]);
    temps_[i] = CopyString(finals_[i]);
  }
  finished_ = true;
  return true;
}

// Closing comes first because Windows may refuse to delete an open file. Setting finished_ keeps
// the destructor from repeating the removal.
void VolumeWriter::Abort() {
  CloseCurrent();
  for (size_t i = 0; i < temps_.Size(); ++i) os::RemoveFile(temps_[i], nullptr);
  finished_ = true;
}
