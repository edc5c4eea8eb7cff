#include "pack/KeptEntryCheck.h"

#include "archive/BlockFormat.h"
#include "pack/ExistingArchive.h"
#include "pack/PackLog.h"
#include "platform/Strings.h"

KeptEntryCheck::KeptEntryCheck(const char* archivePath, const char* password, PackLog& log)
    : archivePath_(archivePath), log_(log), decoder_(password, log) {}

KeptEntryDecoder::Result KeptEntryCheck::Check(const ExistingEntry& entry) {
  using Result = KeptEntryDecoder::Result;
  // A folder has no data; an entry that continues another one's stream cannot be decoded alone.
  if (entry.isDirectory || (entry.flags & (kFileSolid | kFileSplitBefore | kFileSplitAfter)) != 0) {
    return Result::kDecoded;
  }
  if (!opened_) {
    opened_ = true;
    if (!decoder_.Open(archivePath_)) return Result::kDamaged;
  }
  Result result = decoder_.DecodeAt(entry.start);
  if (result == Result::kDamaged) {
    char name[kNameSize], text[3 * kNameSize];
    if (!ToNarrow(entry.name, name, sizeof name)) StrCopy(name, "?");
    Format(text, sizeof text, "%s in %s fails its check (damaged before this add): copied as it is",
           name, archivePath_);
    log_.Error(text);
    ++damaged_;
    return Result::kDecoded;
  }
  // Methods this tool cannot unpack are copied unchecked, as before.
  return result == Result::kUnsupported ? Result::kDecoded : result;
}
