#include "pack/FileCollector.h"

#include <algorithm>

#include "pack/VolumeWriter.h"
#include "platform/OsBackend.h"
#include "platform/Paths.h"
#include "platform/Strings.h"

// What a folder scan keeps of each found entry: a FoundEntry is several kilobytes, and folders
// may hold many thousands of entries.
struct FoundItem {
  char* name8;
  wchar16* name16;
  wchar16* part;  // the last part in 16-bit form; null when the name cannot be converted
  size_t partStart;  // where in name8 the name the system gave begins (after its folder)
  bool isDirectory;
  uint64_t size;
  uint32_t attributes;
  uint32_t posixMode;
  bool backslashInName;
  FileTime written;
};

namespace {

template <typename T>
T* CopyOf(const T* text, size_t length) {
  T* copy = static_cast<T*>(Alloc((length + 1) * sizeof(T)));
  if (copy == nullptr) RaiseOutOfMemory();
  MemCopy(copy, text, length * sizeof(T));
  copy[length] = 0;
  return copy;
}

char* CopyText(const char* text) { return CopyOf(text, StrLen(text)); }
wchar16* CopyWide(const wchar16* text) { return CopyOf(text, StrLenW(text)); }

// Attributes as a Windows host stores them. Read-only is dropped from folders: Windows ignores
// it there, but a POSIX extraction would make such a folder unwritable before filling it.
uint32_t StoredAttributes(uint32_t attributes, bool isDirectory) {
  uint32_t stored = os::AttributesToStore(attributes, isDirectory);
  if (isDirectory) stored = (stored & ~kAttrReadOnly) | kAttrDirectory;
  return stored;
}

// The last part of a path in 16-bit form: from the wide path when the scan gave one, otherwise
// converted from the 8-bit name.
bool LastPartWide(const char* name8, const wchar16* name16, wchar16* out) {
  if (name16 != nullptr && name16[0] != 0) {
    StrCopyW(out, NamePartW(name16));
    return true;
  }
  return ToWide(NamePart(name8), out, kNameSize);
}

// `folderLength`: the bytes of the folder in front of the found name, as the scan was asked.
FoundItem MakeItem(const FoundEntry& found, size_t folderLength) {
  FoundItem item;
  item.name8 = CopyText(found.name);
  const size_t length = StrLen(item.name8);
  item.partStart = folderLength < length ? folderLength : length;
  item.name16 = CopyWide(found.wideName);
  wchar16 part[kNameSize];
  item.part = LastPartWide(found.name, found.wideName, part) && part[0] != 0 ? CopyWide(part) : nullptr;
  item.isDirectory = found.isDirectory;
  item.size = found.size;
  item.attributes = found.attributes;
  item.posixMode = found.posixMode;
  item.backslashInName = found.backslashInName;
  item.written = found.rawWrite;
  return item;
}

// The item for a message: its folder as this system writes it, its own name as the system gave
// it (which on POSIX may hold a '\' of its own).
void ShownItemName(const FoundItem& item, char* out, size_t capacity) {
  char folder[kNameSize];
  StrCopyN(folder, item.name8, item.partStart);
  folder[item.partStart] = 0;
  ShownPath(folder, out, capacity);
  const size_t used = StrLen(out);
  StrCopyN(out + used, item.name8 + item.partStart, capacity - used - 1);
  out[capacity - 1] = 0;
}

void FreeItem(FoundItem& item) {
  Free(item.name8);
  Free(item.name16);
  Free(item.part);
}

bool IsDotName(const char* name) {
  return name[0] == 0 || (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)));
}

int CompareWide(const wchar16* a, const wchar16* b, bool foldCase) {
  for (;; ++a, ++b) {
    wchar16 x = foldCase ? os::UpperWide(*a) : *a;
    wchar16 y = foldCase ? os::UpperWide(*b) : *b;
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

// Sorted, so the same tree always gives the same archive whatever order the system lists.
void SortByName(DynArray<FoundItem>& items) {
  static const wchar16 none[] = {0};
  std::sort(items.Data(), items.Data() + items.Size(), [](const FoundItem& a, const FoundItem& b) {
    return CompareWide(a.part ? a.part : none, b.part ? b.part : none, false) < 0;
  });
}

}  // namespace

FileCollector::FileCollector(bool recurse, const OutputNaming* exclude, PackLog& log)
    : recurse_(recurse), exclude_(exclude), log_(log) {}

FileCollector::~FileCollector() {
  for (size_t i = 0; i < entries_.Size(); ++i) {
    Free(entries_[i].diskName);
    Free(entries_[i].diskNameW);
    Free(entries_[i].storedName);
  }
}

void FileCollector::Problem(const char* format, const char* name) {
  char text[2 * kNameSize];
  Format(text, sizeof(text), format, ShownPathText(name).text);
  log_.Error(text);
  ++problems_;
}

void FileCollector::Add(const char* input) {
  if (StrLen(input) >= kNameSize) {
    Problem("Name too long: %.100s...", input);
    return;
  }
  char path[kNameSize];
  StrCopy(path, input);
  size_t length = StrLen(path);
  bool contents = false;
  // "dir/" asks for what is inside; a root keeps its separator ("/", "C:\").
  while (length > 1 && IsSeparator(static_cast<unsigned char>(path[length - 1])) &&
         !(length == 3 && path[1] == ':')) {
    path[--length] = 0;
    contents = true;
  }
  const char* name = NamePart(path);
  FoundEntry* found = static_cast<FoundEntry*>(Alloc(sizeof(FoundEntry)));
  if (found == nullptr) RaiseOutOfMemory();
  DynArray<FoundItem> items;
  if (contents || IsDotName(name)) {
    bool root = name[0] == 0 && (IsSeparator(static_cast<unsigned char>(path[length - 1])) ||
                                 (length == 2 && path[1] == ':'));
    if (!root && !LookUp(path, nullptr, found)) {
      Problem("Cannot find %s", input);
    } else if (!root && !found->isDirectory) {
      Problem("%s is not a folder", input);
    } else {
      Walk(path, nullptr, nullptr);
    }
  } else if (HasWildcards(name, nullptr)) {
    DirectoryScan scan;
    scan.SetPattern(path);
    const size_t folderLength = static_cast<size_t>(name - path);
    while (scan.Next(found)) items.Push(MakeItem(*found, folderLength));
    if (items.Size() == 0) Problem("No files match %s", input);
    SortByName(items);
  } else if (!LookUp(path, nullptr, found)) {
    Problem("Cannot find %s", input);
  } else {
    items.Push(MakeItem(*found, static_cast<size_t>(name - path)));
  }
  Free(found);
  for (size_t i = 0; i < items.Size(); ++i) {
    const wchar16* stored = AddItem(items[i], nullptr, items.Size() == 1 && !HasWildcards(name, nullptr));
    if (stored != nullptr && items[i].isDirectory) Walk(items[i].name8, items[i].name16, stored);
    FreeItem(items[i]);
  }
}

const wchar16* FileCollector::AddItem(const FoundItem& item, const wchar16* parentStored,
                                      bool named) {
  if (item.part == nullptr) {
    Problem("Cannot convert the name of %s", item.name8);
    return nullptr;
  }
  size_t parentLength = parentStored != nullptr ? StrLenW(parentStored) : 0;
  size_t partLength = StrLenW(item.part);
  if (parentLength + 1 + partLength >= kNameSize) {
    Problem("Name too long: %s", item.name8);
    return nullptr;
  }
  if (item.isDirectory && !recurse_) {
    if (named) Problem("%s is a folder: add -r to take in folders", item.name8);
    return nullptr;
  }
  // Only POSIX names can hold one; the archive and every reader take it for a folder separator.
  if (item.backslashInName) {
    char shown[kNameSize];
    ShownItemName(item, shown, sizeof shown);
    char text[2 * kNameSize];
    Format(text, sizeof(text), "Leaving out %s: its name holds '\\', which archives take for a folder separator",
           shown);
    log_.Error(text);
    ++problems_;
    return nullptr;
  }
  if (!item.isDirectory && exclude_ != nullptr && exclude_->IsLockFile(item.name8)) return nullptr;
  if (!item.isDirectory && exclude_ != nullptr && exclude_->IsOwnOutput(item.name8)) {
    char text[2 * kNameSize];
    Format(text, sizeof(text), "Leaving out %s: it is this archive's own output", ShownPathText(item.name8).text);
    log_.Note(text);
    return nullptr;
  }

  wchar16* stored = static_cast<wchar16*>(Alloc((parentLength + 1 + partLength + 1) * sizeof(wchar16)));
  if (stored == nullptr) RaiseOutOfMemory();
  size_t at = 0;
  if (parentLength > 0) {
    MemCopy(stored, parentStored, parentLength * sizeof(wchar16));
    at = parentLength;
    stored[at++] = '\\';
  }
  MemCopy(stored + at, item.part, (partLength + 1) * sizeof(wchar16));

  InputEntry entry;
  entry.diskName = CopyText(item.name8);
  entry.diskNameW = CopyWide(item.name16);
  entry.shownName = nullptr;
  entry.storedName = stored;
  entry.isDirectory = item.isDirectory;
  entry.size = item.isDirectory ? 0 : item.size;
  entry.attributes = StoredAttributes(item.attributes, item.isDirectory);
  entry.posixMode = item.posixMode;
  entry.mtime.FromFileTime(item.written);
  entries_.Push(entry);
  return stored;
}

// Depth first with an explicit stack rather than recursion: trees can be deep, and each level
// would otherwise hold name buffers on the thread's stack.
void FileCollector::Walk(const char* folder8, const wchar16* folder16, const wchar16* stored) {
  struct Level {
    DynArray<FoundItem>* items;
    size_t next;
    const wchar16* stored;  // the folder's stored name (owned by entries_), null at the top
  };
  DynArray<Level> stack;
  // The folders being walked, outermost first, as the system knows them (links followed).
  DynArray<FileIdentity> path;
  FileIdentity topIdentity;
  if (os::IdentityOfName(folder8, folder16, &topIdentity, true)) path.Push(topIdentity);
  const size_t pathBase = path.Size();
  Level top = {ScanFolder(folder8, folder16), 0, stored};
  stack.Push(top);
  while (stack.Size() > 0) {
    Level& level = stack[stack.Size() - 1];
    if (level.next == level.items->Size()) {
      for (size_t i = 0; i < level.items->Size(); ++i) FreeItem((*level.items)[i]);
      level.items->~DynArray<FoundItem>();
      Free(level.items);
      stack.Resize(stack.Size() - 1);
      // One identity for each level below the top.
      if (stack.Size() > 0) path.Resize(pathBase + stack.Size() - 1);
      continue;
    }
    const FoundItem& item = (*level.items)[level.next++];
    if (item.isDirectory && !recurse_) continue;
    if (item.isDirectory && !MayEnter(item, path.Data(), path.Size())) continue;
    const wchar16* itemStored = AddItem(item, level.stored, false);
    if (itemStored != nullptr && item.isDirectory) {
      FileIdentity identity;
      if (!os::IdentityOfName(item.name8, item.name16, &identity, true)) identity = FileIdentity{~0ull, ~0ull};
      path.Push(identity);
      Level deeper = {ScanFolder(item.name8, item.name16), 0, itemStored};
      stack.Push(deeper);  // `level` may move; it is not used after this
    }
  }
}

bool FileCollector::MayEnter(const FoundItem& item, const FileIdentity* ancestors,
                             size_t ancestorCount) {
  char text[2 * kNameSize];
  if (!followLinks_ && IsLink(item.name8, item.name16)) {
    Format(text, sizeof(text), "Leaving out %s: a link to a folder (--follow-links takes it in)",
           ShownPathText(item.name8).text);
    log_.Note(text);
    return false;
  }
  FileIdentity identity;
  if (!os::IdentityOfName(item.name8, item.name16, &identity, true)) return true;
  for (size_t i = 0; i < ancestorCount; ++i) {
    if (ancestors[i] == identity) {
      Format(text, sizeof(text), "Leaving out %s: it leads back to a folder it lies in",
             ShownPathText(item.name8).text);
      log_.Note(text);
      return false;
    }
  }
  return true;
}

DynArray<FoundItem>* FileCollector::ScanFolder(const char* folder8, const wchar16* folder16) {
  void* memory = Alloc(sizeof(DynArray<FoundItem>));
  if (memory == nullptr) RaiseOutOfMemory();
  DynArray<FoundItem>* items = new (memory) DynArray<FoundItem>();

  char pattern8[kNameSize];
  wchar16 pattern16[kNameSize];
  size_t length = StrLen(folder8);
  size_t length16 = folder16 != nullptr ? StrLenW(folder16) : 0;
  if (length + 3 >= kNameSize || length16 + 3 >= kNameSize) {
    Problem("Name too long: %s", folder8);
    return items;
  }
  StrCopy(pattern8, folder8);
  bool separated = length > 0 && IsSeparator(static_cast<unsigned char>(folder8[length - 1]));
  StrAppend(pattern8, separated ? "*" : "\\*");
  pattern16[0] = 0;
  if (length16 > 0) {
    static const wchar16 all[] = {'\\', '*', 0};
    StrCopyW(pattern16, folder16);
    StrAppendW(pattern16, IsSeparator(folder16[length16 - 1]) ? all + 1 : all);
  }

  FoundEntry* found = static_cast<FoundEntry*>(Alloc(sizeof(FoundEntry)));
  if (found == nullptr) RaiseOutOfMemory();
  {
    DirectoryScan scan;
    scan.SetWidePattern(pattern16);
    scan.SetPattern(pattern8);
    // The pattern's folder part, the separator included, is in front of every found name.
    const size_t folderLength = StrLen(pattern8) - 1;
    while (scan.Next(found)) items->Push(MakeItem(*found, folderLength));
    if (found->error) Problem("Cannot read the folder %s", folder8);
  }
  Free(found);
  SortByName(*items);
  return items;
}

void FileCollector::DropDuplicates() {
  size_t count = entries_.Size();
  if (count < 2) return;
  DynArray<size_t> order;
  order.Resize(count);
  for (size_t i = 0; i < count; ++i) order[i] = i;
  InputEntry* entries = entries_.Data();
  std::stable_sort(order.Data(), order.Data() + count, [entries](size_t a, size_t b) {
    return CompareWide(entries[a].storedName, entries[b].storedName, true) < 0;
  });
  DynArray<bool> drop;
  drop.Resize(count);
  for (size_t i = 0; i < count; ++i) drop[i] = false;
  bool caseWarned = false;
  // Names equal but for case stand together in the order; each is compared with the ones of its
  // run that stay (runs are short: a handful of spellings at most).
  size_t runStart = 0;
  for (size_t i = 1; i < count; ++i) {
    InputEntry& entry = entries[order[i]];
    if (CompareWide(entries[order[runStart]].storedName, entry.storedName, true) != 0) {
      runStart = i;
      continue;
    }
    bool duplicate = false;
    for (size_t j = runStart; j < i && !duplicate; ++j) {
      const InputEntry& kept = entries[order[j]];
      duplicate = !drop[order[j]] &&
                  (CompareWide(kept.storedName, entry.storedName, false) == 0 || SameFile(kept, entry));
    }
    if (duplicate) {
      // The stable sort keeps input order among equals: the first one named stays.
      drop[order[i]] = true;
      Problem("%s has the same name in the archive as an earlier input: left out", entry.diskName);
    } else if (!caseWarned) {
      // Both are kept: the format holds them, and POSIX systems extract both. One warning is
      // enough to tell the user what Windows will make of it.
      caseWarned = true;
      char text[3 * kNameSize];
      Format(text, sizeof(text),
             "%s and %s differ only in case: both are stored, but Windows will see them as one name",
             ShownPathText(entries[order[runStart]].diskName).text, ShownPathText(entry.diskName).text);
      log_.Note(text);
    }
  }
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    if (drop[i]) {
      Free(entries[i].diskName);
      Free(entries[i].diskNameW);
      Free(entries[i].storedName);
      continue;
    }
    entries[kept++] = entries[i];
  }
  entries_.Resize(kept);
}

// Two inputs whose names differ in case are one file where the system ignores case.
bool FileCollector::SameFile(const InputEntry& a, const InputEntry& b) {
  FileIdentity first, second;
  return os::IdentityOfName(a.diskName, a.diskNameW, &first, false) &&
         os::IdentityOfName(b.diskName, b.diskNameW, &second, false) && first == second;
}
