// The entries of the archive added to, in its order: copied as they are (checked first), packed
// again from their decoded data where the archive is solid or a volume set, or replaced by the
// input of the same name when that differs.
#include "pack/PackJob.h"

#include <algorithm>

#include "pack/KeptEntryCheck.h"
#include "pack/KeptEntryDecoder.h"
#include "platform/Strings.h"

namespace {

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

}  // namespace

int PackJob::WriteKeptEntries(Packing& packing) {
  // The entries of a solid archive or a volume set come out of it one after another, each
  // through a temporary file beside the archive, so only one entry's data is held at a time.
  KeptEntryDecoder decoder(options_.password.Text(), log_);
  if (existing_.RepacksEntries() && !decoder.Open(existingPath_)) {
    Report("Cannot read %s as an archive: nothing added", existingPath_);
    return kPackFailed;
  }
  // Entries copied as they are are decoded once all the same, to check them and the password.
  KeptEntryCheck check(existingPath_, options_.password.Text(), log_);

  // In the archive's order: each entry is copied as it is, or replaced where an input of the
  // same name differs in size or time.
  taken_.Resize(collector_.Count());
  for (size_t i = 0; i < collector_.Count(); ++i) taken_[i] = false;
  InputIndex index(collector_);
  for (size_t i = 0; i < existing_.Count(); ++i) {
    if (log_.Cancelled()) return Cancel();
    const ExistingEntry& old = existing_[i];
    size_t match = index.Find(old.name);
    if (match != InputIndex::kNone) taken_[match] = true;
    const bool replaced = match != InputIndex::kNone && Differs(old, collector_[match]);
    // A replaced entry is decoded all the same: the entries after it continue its stream.
    const bool decode = existing_.RepacksEntries() && !old.isDirectory;
    if (decode) {
      KeptEntryDecoder::Result decoded = decoder.DecodeNext(replaced ? nullptr : keptName_);
      if (decoded != KeptEntryDecoder::Result::kDecoded) return RefuseKept(decoded);
    }
    // Folders have no data, but the blocks of a volume set cannot be copied from its first file.
    const bool repack = decode || existing_.IsVolumeSet();
    if (!replaced && !repack) {
      KeptEntryDecoder::Result checked = check.Check(old);
      if (checked != KeptEntryDecoder::Result::kDecoded) return RefuseKept(checked);
    }
    int result = replaced ? WriteInput(collector_[match], packing.packer, packing.spool)
                 : repack ? RepackKept(old, packing)
                          : CopyKept(old);
    decoder.RemoveOutput();
    if (result != kPackOk) return result;
    if (replaced) {
      ++summary_.replaced;
    } else {
      ++summary_.kept;
    }
  }
  keptDamaged_ = check.Damaged();
  return kPackOk;
}

int PackJob::CopyKept(const ExistingEntry& old) {
  return CopyFromExisting(old.start, old.end, "Cannot copy the entries of %s");
}

int PackJob::CopyFromExisting(int64_t start, int64_t end, const char* what) {
  switch (existing_.CopyTo(start, end, writer_)) {
    case ExistingArchive::Copy::kDone:
      return kPackOk;
    case ExistingArchive::Copy::kWriteFailed:
      WriteFailed();
      return kPackFailed;
    default:
      Report(what, existingPath_);
      return kPackFailed;
  }
}

// Packs a kept entry of a solid archive again from its decoded data, under its old name and
// metadata; its service blocks (streams, security) are packed on their own and copied as they are.
int PackJob::RepackKept(const ExistingEntry& old, Packing& packing) {
  char diskName[kNameSize];
  StrCopy(diskName, keptName_);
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
  int result = WriteInput(input, packing.packer, packing.spool, &old);
  if (result != kPackOk) return result;
  // The packer leaves out what it cannot read; a kept entry must not vanish that way.
  if (problems_ != left) {
    Report("Cannot pack the entries of %s again: nothing added", existingPath_);
    return kPackFailed;
  }
  return CopyFromExisting(old.servicesStart, old.end, "Cannot copy the entries of %s");
}

int PackJob::RefuseKept(KeptEntryDecoder::Result result) {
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
      TemporaryWriteFailed();
      break;
    case KeptEntryDecoder::Result::kReadFailed:
      Report("Cannot read %s: nothing added", existingPath_);
      break;
    case KeptEntryDecoder::Result::kCancelled:
      return Cancel();
    default:
      Report("%s is damaged: nothing added", existingPath_);
      break;
  }
  return kPackFailed;
}
