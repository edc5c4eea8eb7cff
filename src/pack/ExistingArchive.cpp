/*
 * Walks an archive's blocks once and turns them into a list of entries with the byte ranges they
 * occupy, so that a new archive can be built around them. Read does the walk through a local
 * Archive and EntryReader, and turns down whatever cannot be added to. When it succeeds it opens
 * the same path again as a raw file in file_. CopyTo and ReadPrefix work on that raw file, so they
 * need a successful Read first. Each of them seeks before reading, so they can be called in either
 * order.
 */
#include "pack/ExistingArchive.h"

#include "archive/Archive.h"
#include "archive/EntryReader.h"
#include "archive/VolumeSequence.h"
#include "pack/GivenPassword.h"
#include "pack/PackLog.h"
#include "pack/VolumeWriter.h"
#include "platform/OsBackend.h"
#include "platform/Strings.h"

namespace {

// The result includes the terminating zero and belongs to the caller. Running out of memory raises
// instead of returning null.
wchar16* CopyWide(const wchar16* text) {
  size_t units = StrLenW(text) + 1;
  wchar16* copy = static_cast<wchar16*>(Alloc(units * sizeof(wchar16)));
  if (copy == nullptr) RaiseOutOfMemory();
  MemCopy(copy, text, units * sizeof(wchar16));
  return copy;
}

// The name as the maker stores names: the wide form when there is one, else the 8-bit one.
bool StoredNameOf(const FileHeader& header, wchar16* out) {
  // The flag alone is not enough: a header that sets it but has an empty wide name falls through
  // to the 8-bit conversion, which can fail.
  if ((header.flags & kFileUnicodeName) != 0 && header.wideName[0] != 0) {
    StrCopyW(out, header.wideName);
    return true;
  }
  char ansi[kNameSize];
  OemToAnsi(header.name, ansi);
  return ToWide(ansi, out, kNameSize);
}

}  // namespace

// The entries are plain structs holding raw name pointers, so the array would not free the names
// by itself.
ExistingArchive::~ExistingArchive() {
  for (size_t i = 0; i < entries_.Size(); ++i) Free(entries_[i].name);
}

// Always returns false, so Read can report and leave in one statement. `format` must hold exactly
// one %s, which takes the path.
bool ExistingArchive::Refuse(PackLog& log, const char* format, const char* path) {
  char text[2 * kNameSize];
  Format(text, sizeof(text), format, path);
  log.Error(text);
  file_.Close();
  return false;
}

// Copies in pieces of at most 64 KB: a range of 150000 bytes goes out as 65536, 65536 and 18928
// when every read is full. An empty range only seeks. After a failure the writer may already hold
// the earlier pieces.
ExistingArchive::Copy ExistingArchive::CopyTo(int64_t start, int64_t end, VolumeWriter& writer) {
  constexpr int kPiece = 1 << 16;
  uint8_t buffer[kPiece];
  if (!file_.Seek(start, FromStart)) return Copy::kReadFailed;
  while (start < end) {
    int want = end - start < kPiece ? static_cast<int>(end - start) : kPiece;
    int got = file_.ReadRaw(buffer, want);
    // Reaching the end of the file before `end` counts as a read failure; a short read is fine,
    // since `start` moves on only by what arrived.
    if (got <= 0) return Copy::kReadFailed;
    if (!writer.Write(buffer, static_cast<size_t>(got))) return Copy::kWriteFailed;
    start += got;
  }
  return Copy::kDone;
}

void ExistingArchive::AddVolumeName(const char* name) {
  StoredVolumeName entry;
  StrCopyN(entry.text, name, kNameSize - 1);
  entry.text[kNameSize - 1] = 0;
  volumeNames_.Push(entry);
}

// Replaces the contents of `out`. With no prefix it is left empty and the file is not touched.
bool ExistingArchive::ReadPrefix(DynArray<uint8_t>& out) {
  out.Resize(static_cast<size_t>(prefixSize_));
  if (prefixSize_ == 0) return true;
  return file_.Seek(0, FromStart) && file_.ReadRaw(out.Data(), static_cast<int>(prefixSize_)) == prefixSize_;
}

bool ExistingArchive::Read(const char* path, const char* password, bool encryptHeaders,
                           PackLog& log) {
  GivenPassword given(password);
  Archive archive(&given);
  archive.ReportFileErrors(false);
  if (!archive.Open(path)) return Refuse(log, "Cannot read %s as an archive: nothing added", path);
  // Open can succeed and still leave the archive closed when its headers are encrypted; an empty
  // password tells a missing one from a wrong one.
  if (!archive.IsOpen()) {
    return Refuse(log, password[0] == 0 ? "%s has encrypted headers: give its password with -hp"
                                        : "Wrong password for %s: nothing added", path);
  }
  if (archive.IsVolume() && (archive.MainFlags() & kMainFirstVolume) == 0) {
    char first[kFirstVolumeNames][kNameSize];
    size_t count = FirstVolumeNames(path, (archive.MainFlags() & kMainNewNumbering) != 0, first);
    // The names are only candidates: the first one that exists on disk is put in the message, and
    // without any the general message below is used.
    for (size_t i = 0; i < count; ++i) {
      if (os::ReadAttributes(first[i], nullptr) == kNoAttributes) continue;
      char text[3 * kNameSize];
      Format(text, sizeof(text), "%s is not the first volume of its set: add to %s", path, first[i]);
      log.Error(text);
      file_.Close();
      return false;
    }
    return Refuse(log, "%s is not the first volume of its set: add to the first one", path);
  }
  if (archive.IsVolume() && archive.ArchiveStart() > 0) {
    return Refuse(log, "%s is a self-extracting volume set: adding to it is not supported; "
                       "-ow makes it anew", path);
  }
  if (archive.HeadersEncrypted() != encryptHeaders) {
    return Refuse(log, archive.HeadersEncrypted()
                           ? "%s has encrypted headers: add to it with -hp and its password"
                           : "%s has plain headers: -hp would need the archive made anew with -ow",
                  path);
  }
  // Copied out now because `archive` is local to this call.
  headersEncrypted_ = archive.HeadersEncrypted();
  cryptVersion_ = archive.CryptVersion();
  solid_ = archive.IsSolid();
  prefixSize_ = archive.ArchiveStart();
  volumeSet_ = archive.IsVolume();
  newNumbering_ = (archive.MainFlags() & kMainNewNumbering) != 0;
  // Measured before the loop, which can move `archive` on to later volumes. Volume sets with a
  // prefix were refused above, so for a set this is the whole length of the first volume.
  firstVolumeSize_ = archive.Length() - prefixSize_;
  AddVolumeName(path);

  ExistingEntry* current = nullptr;
  wchar16 name[kNameSize];
  EntryReader reader(archive);
  for (;;) {
    size_t got = reader.Next();
    if (reader.Switched()) AddVolumeName(archive.Name());
    // Only an end block leaves the loop successfully. The causes are told apart from the most
    // specific to the least: a read failure, then a password that closed the archive, then damage.
    if (got == 0 || archive.BrokenHeader()) {
      if (archive.Failed()) return Refuse(log, "Cannot read %s: nothing added", path);
      if (!archive.IsOpen()) return Refuse(log, "Wrong password for %s: nothing added", path);
      return Refuse(log, volumeSet_ ? "%s: a volume of the set is missing or damaged: nothing added"
                                    : "%s is damaged: nothing added", path);
    }
    if (archive.BlockType() == kBlockEnd) break;
    if (archive.BlockType() == kBlockFile) {
      const FileHeader& header = archive.FileBlock();
      // The later parts of an entry split over volumes are the same entry again.
      if ((header.flags & kFileSplitBefore) != 0) {
        // Without this, service blocks after the continued part would be added to the range of an
        // earlier entry.
        current = nullptr;
        archive.SkipToNextBlock();
        continue;
      }
      // Only the presence of a password is checked here, not whether it fits the entry.
      if ((header.flags & kFileEncrypted) != 0 && password[0] == 0) {
        return Refuse(log, "%s holds encrypted entries: give its password with -p", path);
      }
      if (header.nameCut || !StoredNameOf(header, name)) {
        return Refuse(log, "%s holds a name this tool cannot keep: nothing added", path);
      }
      ExistingEntry entry;
      // The copy passes to entries_ with the Push below, and the destructor frees it.
      entry.name = CopyWide(name);
      entry.isDirectory = archive.IsDirectoryEntry();
      entry.size = header.totalUnpackedSize;
      entry.modified = header.mtime.ToUtcValue();
      entry.start = archive.BlockStart();
      // Both start at the end of the entry's data, and only `end` grows as service blocks follow.
      // An entry at 100 to 500 with a 60-byte service block behind it ends up with servicesStart
      // 500 and end 560.
      entry.servicesStart = archive.NextBlockStart();
      entry.end = archive.NextBlockStart();
      entry.hostSystem = header.hostSystem;
      entry.attributes = header.attributes;
      entry.mtime = header.mtime;
      entry.flags = header.flags;
      entry.method = header.method;
      entries_.Push(entry);
      // The method field holds the level (stored is level 0); folders and empty files, stored at
      // every level, say nothing of it.
      const int level = header.method - kMethodStored;
      // level_ starts at -1, so even a stored file with content raises it to 0; files of levels 0,
      // 3 and 1 leave it at 3. Methods outside 0 to 5 are ignored.
      if (!entry.isDirectory && entry.size > 0 && level >= 0 && level <= 5 && level > level_) {
        level_ = level;
      }
      // Blocks after an entry of a volume set lie in whichever volume it ends in; they are not
      // carried into the new set.
      current = volumeSet_ ? nullptr : &entries_[entries_.Size() - 1];
    } else if (archive.BlockType() == kBlockService) {
      if (StrEqual(archive.ServiceBlock().name, "CMT") == 0 && entries_.Size() == 0) {
        commentStart_ = archive.BlockStart();
        commentEnd_ = archive.NextBlockStart();
      } else if (current != nullptr) {
        // Security descriptors and streams describe the entry before them and go with it.
        current->end = archive.NextBlockStart();
      }
    } else {
      // Signatures and unknown blocks do not survive a change of the archive.
      current = nullptr;
    }
    // Comes last because the block positions above are those of the current block. The `continue`
    // for split entries makes the same call itself, or the loop would not move on.
    archive.SkipToNextBlock();
  }
  archive.Close();
  // The copy reads the file again by itself.
  file_.reportErrors = false;
  // For a volume set this opens only the volume at `path`, not the later ones.
  if (!file_.Open(path, nullptr)) return Refuse(log, "Cannot read %s: nothing added", path);
  return true;
}
