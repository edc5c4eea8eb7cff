/*
 * Derives the names of an archive's files and writes the files one after another under temporary
 * names. Begin opens the first; the caller then writes within Room, calls NextVolume when a volume
 * is full and Finish at the end. finals_ and temps_ grow together, so one index means the same
 * volume in both. Until Placed is called, destroying the writer deletes everything it created.
 */
#include "pack/VolumeWriter.h"

#include "pack/ArchiveLock.h"
#include "pack/ArchiveWriter.h"
#include "pack/PackLog.h"
#include "pack/TemporaryNames.h"
#include "platform/FaultInjection.h"
#include "platform/OsBackend.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

namespace {

// The caller owns the copy and releases it with Free.
char* CopyString(const char* text) {
  size_t size = StrLen(text) + 1;
  char* copy = static_cast<char*>(Alloc(size));
  if (copy == nullptr) RaiseOutOfMemory();
  MemCopy(copy, text, size);
  return copy;
}

bool EndsWithNoCase(const char* text, const char* tail) {
  size_t a = StrLen(text), b = StrLen(tail);
  // The length test comes first because a shorter text would put the start of the comparison
  // before the text itself.
  return a >= b && CompareNoCase(text + a - b, tail) == 0;
}

// Digits followed by '.', as in the "12." of "name.part12.zeb".
bool IsPartNumber(const char* p) {
  if (!IsDigit(static_cast<unsigned char>(*p))) return false;
  while (IsDigit(static_cast<unsigned char>(*p))) ++p;
  return *p == '.';
}

}  // namespace

bool OutputNaming::Init(const char* archivePath, bool selfExtracting, bool volumes,
                        bool newNaming) {
  volumes_ = volumes;
  newNaming_ = volumes && newNaming;
  char base[kNameSize];
  // The 16 spare characters leave space for what is added below, at most ".part1" and ".exe" or
  // ".zeb" with the closing zero.
  if (StrLen(archivePath) + 16 >= kNameSize || archivePath[0] == 0) return false;
  StrCopy(base, archivePath);
  char ext[kNameSize];
  char* dot = Extension(base);
  // A name that ends in a bare dot counts as having no extension: the dot is dropped and the
  // default one takes its place.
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
    // "name.part12.zeb" has lost ".zeb" by now, so ".part12" is cut as well and the set starts at
    // "name.part1.zeb". The digits must reach the end of the stem: "name.part3x" is kept whole and
    // becomes "name.part3x.part1.zeb".
    if (part != nullptr && CompareNoCaseN(part, ".part", 5) == 0 && IsDigit(part[5])) {
      const char* digits = part + 5;
      while (IsDigit(static_cast<unsigned char>(*digits))) ++digits;
      if (*digits == 0) *part = 0;
    }
    // Cutting can leave nothing, as with ".part1.zeb", and a set without a stem is refused.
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
  if (!ArchiveLock::NameFor(archivePath, lock_, sizeof lock_)) return false;
  FullPathOf(lock_, lockFull_);
  return true;
}

void OutputNaming::Advance(char* name) const { AdvanceVolumeName(name, !newNaming_); }

// Counts the decimal digits of volumeCount: 123 goes to 12 and then 1, which gives width 3 and
// "part001". If the padded name does not fit, the unpadded first name stays.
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
  // A temporary name is the final name with more behind it, so the first volume's is known by its
  // beginning and the suffix together, whatever its tag.
  bool match = CompareNoCase(name, own) == 0 ||
               (EndsWithNoCase(name, kTemporarySuffix) && CompareNoCaseN(name, own, StrLen(own)) == 0);
  if (!match && volumes_ && newNaming_) {
    // The comparisons run from left to right, so the text behind the stem is looked at only once
    // the stem has matched.
    size_t stem = StrLen(stemName_);
    match = CompareNoCaseN(name, stemName_, stem) == 0 &&
            CompareNoCaseN(name + stem, ".part", 5) == 0 && IsPartNumber(name + stem + 5);
  } else if (!match && volumes_) {
    // Old naming: the same stem, then a character and two digits (z00, z01, ..., A00).
    const char* ownDot = Extension(own);
    const char* dot = Extension(name);
    size_t stem = ownDot != nullptr ? static_cast<size_t>(ownDot - own) : StrLen(own);
    // The length of 4, dot included, is checked before dot[2] and dot[3] are read. In ".z00" the
    // letter itself is not compared, since it changes as the set grows.
    match = dot != nullptr && static_cast<size_t>(dot - name) == stem &&
            CompareNoCaseN(name, own, stem) == 0 && StrLen(dot) == 4 &&
            IsDigit(static_cast<unsigned char>(dot[2])) && IsDigit(static_cast<unsigned char>(dot[3]));
  }
  if (!match) return false;
  char full[kNameSize], dir[kNameSize], ownDir[kNameSize];
  FullPathOf(path, full);
  CopyDirPart(full, dir);
  CopyDirPart(firstFull_, ownDir);
  return CompareNoCase(dir, ownDir) == 0;
}

bool OutputNaming::IsLockFile(const char* path) const {
  if (CompareNoCase(NamePart(path), NamePart(lockFull_)) != 0) return false;
  char full[kNameSize];
  FullPathOf(path, full);
  return CompareNoCase(full, lockFull_) == 0;
}

// Abort needs the temporary names to delete the files, so it runs before they are freed.
VolumeWriter::~VolumeWriter() {
  if (!finished_) Abort();
  for (size_t i = 0; i < finals_.Size(); ++i) Free(finals_[i]);
  for (size_t i = 0; i < temps_.Size(); ++i) Free(temps_[i]);
}

bool VolumeWriter::Begin(const OutputNaming& naming, const TemporaryNames& names,
                         const DynArray<uint8_t>& prefix, uint64_t volumeSize, uint16_t mainFlags,
                         uint8_t cryptVersion, const HeaderSealer& sealer, PackLog& log) {
  // Only pointers are kept, so these objects must live until the last volume is finished.
  naming_ = &naming;
  names_ = &names;
  log_ = &log;
  sealer_ = &sealer;
  volumeSize_ = volumeSize;
  mainFlags_ = mainFlags;
  cryptVersion_ = cryptVersion;
  DynArray<uint8_t> end;
  // The end block's size is measured once, up front, so that Room can hold back space for it in
  // every volume.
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
    // The next name is counted up from the previous volume's, so finals_ must keep the unpadded
    // names until Finish.
    StrCopy(name, finals_[finals_.Size() - 1]);
    naming_->Advance(name);
  }
  // Set before the file is created, so that a message about a failed creation can name the volume.
  StrCopy(current_, name);
  char temp[kNameSize];
  if (!names_->Make(name, nullptr, temp, sizeof(temp))) return false;
  // Only a file this run created is ever removed again.
  handle_ = os::CreateNewFile(temp);
  if (handle_ == os::kInvalid) return false;
  // Both names are stored only after the creation succeeded, so Abort never removes a file that
  // this run did not make.
  finals_.Push(CopyString(name));
  temps_.Push(CopyString(temp));
  position_ = 0;
  used_ = 0;
  return true;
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
  // Remembers where the headers end, which is what AtVolumeStart compares with.
  startUsed_ = used_;
  return true;
}

// With a volume size of 1000, 300 bytes used and an end block of 20, 680 are left. With 990 used
// the result is 0, where a plain subtraction would wrap around to a huge number. Write does not
// check this limit itself; the caller has to.
uint64_t VolumeWriter::Room() const {
  if (volumeSize_ == 0) return uint64_t{1} << 62;
  uint64_t taken = used_ + endSize_;
  return taken >= volumeSize_ ? 0 : volumeSize_ - taken;
}

bool VolumeWriter::RawWrite(const void* data, size_t size) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // Pieces of at most 1 MiB let a request to stop take effect in the middle of a large write.
    uint32_t piece = size > 0x100000 ? 0x100000 : static_cast<uint32_t>(size);
    uint32_t written = 0;
    if (log_->Cancelled() || handle_ == os::kInvalid || InjectedFailure(FileOperation::Write) ||
        !os::WriteFile(handle_, p, piece, &written)) {
      return false;
    }
    WriteCompleted();
    p += piece;
    size -= piece;
    position_ += piece;
    totalBytes_ += piece;
  }
  return true;
}

// Counts the bytes against the volume size, which RawWrite does not; the module goes through
// RawWrite for that reason.
bool VolumeWriter::Write(const void* data, size_t size) {
  if (!RawWrite(data, size)) return false;
  used_ += size;
  return true;
}

// The file position returns to the end afterwards, or the next write would overwrite data behind
// the patch. The counters stay as they are because the file does not grow.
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

bool VolumeWriter::CloseCurrent(bool complete) {
  if (handle_ == os::kInvalid) return true;
  // A complete volume is on the disk before any name points to it: a crash after the rename
  // must not leave an empty or shortened file under the archive's name.
  bool ok = !complete || os::FlushFile(handle_);
  // The close stands on the left so that it happens even when the flush failed.
  ok = os::CloseFile(handle_) && ok;
  handle_ = os::kInvalid;
  return ok;
}

// The end block has to go into the old file before it is closed. A single archive has no next
// volume and gets false.
bool VolumeWriter::NextVolume() {
  return volumeSize_ != 0 && WriteEnd(true) && CloseCurrent(true) && OpenVolume(false) &&
         StartVolume(false);
}

bool VolumeWriter::Finish() {
  if (!WriteEnd(false) || !CloseCurrent(true)) return false;
  // Only now is the number of volumes known, and with it the width of their numbers.
  char name[kNameSize];
  naming_->FinalFirstName(VolumeCount(), name);
  // Renumbers the whole set from the padded first name: twelve volumes become part01 to part12.
  // The files on the disk keep their temporary names.
  for (size_t i = 0; i < finals_.Size(); ++i) {
    if (i > 0) naming_->Advance(name);
    Free(finals_[i]);
    finals_[i] = CopyString(name);
  }
  return true;
}

void VolumeWriter::Abort() {
  // An open file may refuse to be deleted, so it is closed first; it is not flushed, since its
  // contents are thrown away.
  CloseCurrent(false);
  for (size_t i = 0; i < temps_.Size(); ++i) os::RemoveFile(temps_[i], nullptr);
  finished_ = true;
}
