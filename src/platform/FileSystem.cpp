// File-system operations on names: the directory scan, look-ups, folders, times and attributes.
#include "platform/FileSystem.h"

#include "platform/FaultInjection.h"
#include "platform/OsBackend.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

DirectoryScan::DirectoryScan() : firstCall_(true), handle_(os::kInvalid), wideDerived_(false) {
  pattern_[0] = 0;
  widePattern_[0] = 0;
}

DirectoryScan::~DirectoryScan() {
  if (handle_ != os::kInvalid) os::CloseSearch(handle_);
}

// Restarts the scan: the search still open is closed by the following Next, not here. A pattern
// longer than kNameSize - 1 bytes is cut.
void DirectoryScan::SetPattern(const char* pattern8) {
  StrCopyN(pattern_, pattern8, kNameSize - 1);
  pattern_[kNameSize - 1] = 0;
  if (widePattern_[0] == 0 || wideDerived_) {
    // A failed conversion leaves the wide pattern empty, so the backend falls back to the 8-bit
    // one.
    if (!ToWide(pattern_, widePattern_, kNameSize)) widePattern_[0] = 0;
    wideDerived_ = true;
  }
  firstCall_ = true;
}

// Leaves firstCall_ alone, so a search already under way is not restarted by this call.
void DirectoryScan::SetWidePattern(const wchar16* pattern16) {
  StrCopyNW(widePattern_, pattern16, kNameSize - 1);
  widePattern_[kNameSize - 1] = 0;
  wideDerived_ = false;
}

// Returns the next entry other than "." and "..", opening the search on the first call after
// SetPattern. False means no pattern, nothing more found, or a failure, which entry->error tells
// apart.
bool DirectoryScan::Next(FoundEntry* entry) {
  entry->error = false;
  if (pattern_[0] == 0) return false;
  for (;;) {
    if (firstCall_) {
      // A scan restarted by SetPattern drops the search it had going.
      if (handle_ != os::kInvalid) os::CloseSearch(handle_);
      handle_ = os::SearchStep(os::kInvalid, pattern_, widePattern_, entry);
      if (handle_ == os::kInvalid) return false;
    } else {
      if (handle_ == os::kInvalid) return false;
      intptr_t next = os::SearchStep(handle_, pattern_, widePattern_, entry);
      if (next == os::kInvalid) return false;
      handle_ = next;
    }
    entry->isDirectory = IsDirectoryAttr(entry->attributes);
    firstCall_ = false;
    const char* name = NamePart(entry->name);
    // Matches exactly "." and ".."; a name such as "..a" has a third character and is returned.
    bool dots = name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
    if (!dots) return true;
  }
}

// Runs a single search step and closes the search at once. Wildcards are refused first, since the
// search would otherwise return whichever entry matched.
bool LookUp(const char* name8, const wchar16* name16, FoundEntry* entry) {
  entry->error = false;
  if (HasWildcards(name8, name16)) return false;
  intptr_t handle = os::SearchStep(os::kInvalid, name8 != nullptr ? name8 : "", name16, entry);
  if (handle == os::kInvalid) return false;
  os::CloseSearch(handle);
  entry->isDirectory = IsDirectoryAttr(entry->attributes);
  return true;
}

const char* SpecialFileKind(uint32_t posixMode) {
  // The type values are the same on every POSIX system (and in the C runtime on Windows).
  switch (posixMode & 0170000) {
    case 0010000: return "a FIFO";
    case 0020000:
    case 0060000: return "a device";
    case 0140000: return "a socket";
    default: return nullptr;
  }
}

int MakeDirectory(const char* name8, const wchar16* name16, uint32_t attributes) {
  int result = os::CreateDirectory(name8, name16);
  // Attributes are written only to a folder this call created, so an existing one keeps its own. A
  // failure to write them does not change the result.
  if (result == 0) WriteAttributes(name8, name16, attributes);
  return result;
}

// Creates the folders from the outermost inwards, one at each backslash: "a\b\c" makes "a", then
// "a\b", and "a\b\c" too unless `skipLast`. Results are ignored, because a prefix that already
// exists also fails to be created.
void MakePath(const char* path8, const wchar16* path16, bool skipLast) {
  if (path8 == nullptr) path8 = "";
  bool wide = path16 != nullptr && path16[0] != 0;
  const char* q = path8;
  // The 8-bit walker stops on the terminator or at the end of a name buffer.
  auto q8Live = [&]() { return q - path8 < kNameSize && *q != 0; };
  char prefix8[kNameSize];
  wchar16 prefix16[kNameSize];
  for (size_t i = 0;; ++i) {
    wchar16 c;
    if (wide) {
      // Keeps the terminator written at prefix16[i] inside the buffer.
      if (i >= kNameSize) break;
      c = path16[i];
    } else {
      c = q8Live() ? static_cast<unsigned char>(*q) : 0;
    }
    if (c == 0) break;
    if (c == '\\') {
      const wchar16* name16 = nullptr;
      if (wide) {
        MemCopy(prefix16, path16, i * sizeof(wchar16));
        prefix16[i] = 0;
        name16 = prefix16;
      }
      // The 8-bit prefix follows the 16-bit walk one character per step; once the 8-bit path has
      // run out it is derived from the 16-bit prefix instead.
      if (q8Live()) {
        size_t length = static_cast<size_t>(q - path8);
        MemCopy(prefix8, path8, length);
        prefix8[length] = 0;
      } else if (!wide || !ToNarrow(prefix16, prefix8, sizeof prefix8)) {
        prefix8[0] = 0;
      }
      MakeDirectory(prefix8, name16, 0);
    }
    // Steps over a whole 8-bit character, so that a multi-byte one counts as one step of the walk.
    if (q8Live()) q = NextChar(q);
  }
  // After a trailing separator there is no last name left to make: for "a\b\" the loop has already
  // created "a\b".
  if (!skipLast && !IsSeparator(static_cast<unsigned char>(*LastChar(path8))))
    MakeDirectory(path8, path16, 0);
}

void SetTimesByName(const char* name8, const TimeRecord* mtime, const TimeRecord* ctime,
                    const TimeRecord* atime) {
  if (NtVersion() == 0) return;
  FileTimeSet times(mtime, ctime, atime);
  uint32_t attributes = ReadAttributes(name8, nullptr);
  // kNoAttributes has every bit set, the read-only bit included, so it must be ruled out before
  // the bit is tested.
  bool cleared = attributes != kNoAttributes && (attributes & kAttrReadOnly) != 0;
  // Read-only is lifted only while the times are set. Writing 0 drops the other attributes too,
  // which is why the full saved value is put back afterwards.
  if (cleared) WriteAttributes(name8, nullptr, 0);
  os::SetTimesByName(name8, times.Creation(), times.Access(), times.Write());
  if (cleared) WriteAttributes(name8, nullptr, attributes);
}

bool Exists(const char* name8, const wchar16* name16) {
  return ReadAttributes(name8, name16) != kNoAttributes;
}

bool IsLink(const char* name8, const wchar16* name16) { return os::IsLink(name8, name16); }

namespace {

// Copies the name into `prefix` and probes it at each backslash, before the separator is added.
// For "a\b\c" that is "a" and "a\b"; the whole name is probed only with `lastToo`.
template <typename Char>
bool PrefixHasLink(const Char* name, bool lastToo, bool (*probe)(const Char*)) {
  Char prefix[kNameSize];
  size_t i = 0;
  for (; name[i] != 0 && i < static_cast<size_t>(kNameSize) - 1; ++i) {
    // A backslash at index 0 has no name before it, so there is nothing to probe.
    if (name[i] == '\\' && i > 0) {
      prefix[i] = 0;
      if (probe(prefix)) return true;
    }
    prefix[i] = name[i];
  }
  prefix[i] = 0;
  return lastToo && i > 0 && probe(prefix);
}

// Passing null for the other form makes the backend test exactly the form being walked.
bool Probe8(const char* name) { return os::IsLink(name, nullptr); }
bool Probe16(const wchar16* name) { return os::IsLink(nullptr, name); }

}  // namespace

bool PathHasLink(const char* name8, const wchar16* name16, bool lastToo) {
  // Both forms are checked: which one the system is given depends on the system.
  if (name8 != nullptr && PrefixHasLink(name8, lastToo, Probe8)) return true;
  return name16 != nullptr && name16[0] != 0 && PrefixHasLink(name16, lastToo, Probe16);
}

uint32_t ReadAttributes(const char* name8, const wchar16* name16) {
  return os::ReadAttributes(name8, name16);
}

bool WriteAttributes(const char* name8, const wchar16* name16, uint32_t attributes) {
  return os::WriteAttributes(name8, name16, attributes);
}

bool WritePosixMode(const char* name8, const wchar16* name16, uint32_t mode) {
  return os::WritePosixMode(name8, name16, mode);
}

bool RemoveFile(const char* name8, const wchar16* name16) {
  // The hook runs first, so a test sees the files as they are before the removal. Removals are not
  // counted as Rename operations.
  NameChangeComing();
  return os::RemoveFile(name8, name16);
}

bool MoveFileName(const char* from, const char* to) {
  NameChangeComing();
  // An injected failure short-circuits the system call, so both names stay untouched.
  // ReplaceFileName shares this countdown.
  return !InjectedFailure(FileOperation::Rename) && os::MoveFile(from, to);
}

bool ReplaceFileName(const char* from, const char* to) {
  NameChangeComing();
  return !InjectedFailure(FileOperation::Rename) && os::ReplaceFile(from, to);
}

bool SetCurrentFolder(const char* path8, const wchar16* path16) {
  return os::SetCurrentFolder(path8, path16);
}

bool CurrentFolder(char* out, size_t size) {
  // Without room for a terminator not even the empty result could be stored.
  if (size == 0) return false;
  if (os::FullPath(".", out, size)) return true;
  out[0] = 0;
  return false;
}
