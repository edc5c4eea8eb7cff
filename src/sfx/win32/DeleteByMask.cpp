// Delete: removing what a mask matches in the destination before the extraction.
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "sfx/DeleteMask.h"
#include "sfx/win32/Actions.h"
#include "sfx/win32/WindowsApi.h"
#include "view/win32/WindowText.h"

namespace {

constexpr unsigned kAsideNames = 10000;
constexpr DWORD kAttributeLink = FILE_ATTRIBUTE_REPARSE_POINT;

// A folder of the mask's own path that is a link may lead anywhere on the system. Only the part
// below the destination is checked: the destination itself is the user's choice.
bool MaskPassesLink(const char* pattern, size_t folderLength) {
  char prefix[kNameSize];
  for (size_t i = folderLength; pattern[i] != 0; ++i) {
    if (!IsSeparator(static_cast<unsigned char>(pattern[i]))) continue;
    MemCopy(prefix, pattern, i);
    prefix[i] = 0;
    if (IsLink(prefix, nullptr)) return true;
  }
  return false;
}

// A file in use stays until the next restart under a name of its own.
void PutAside(const char* name) {
  char aside[kNameSize];
  for (unsigned number = 0; number < kAsideNames; ++number) {
    Format(aside, sizeof aside, "%s.%d.tmp", name, number);
    if (Exists(aside, nullptr)) continue;
    if (MoveFileName(name, aside) && NtVersion() != 0) {
      WideText wide(aside);
      MoveFileExW(wide.get(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    }
    return;
  }
}

// The entry's 16-bit name, made from the 8-bit one when the scan left it empty (plain ASCII).
const wchar16* WideNameOf(const FoundEntry& entry, wchar16* buffer) {
  if (entry.wideName[0] != 0) return entry.wideName;
  if (!ToWide(entry.name, buffer, kNameSize)) buffer[0] = 0;
  return buffer;
}

}  // namespace

void DeleteByMask(const char* mask) {
  if (!IsMaskInsideFolder(mask)) return;
  char current[kNameSize];
  if (!CurrentFolder(current, sizeof current)) return;
  char pattern[kNameSize];
  StrCopy(pattern, current);
  AppendSeparator(pattern);
  size_t folderLength = StrLen(pattern);
  if (folderLength + StrLen(mask) + 1 > sizeof pattern) return;
  StrAppend(pattern, mask);
  if (MaskPassesLink(pattern, folderLength)) return;

  char root[kNameSize];
  RootOf(current, root);
  AppendSeparator(root);
  // In a root (or a destination too short to tell) a wildcard never empties a folder.
  bool rootLike = !(StrLen(current) >= 4 && StrLen(root) < StrLen(current));
  bool wildcards = HasWildcards(mask, nullptr);

  DirectoryScan scan;
  scan.SetPattern(pattern);
  FoundEntry entry;
  while (scan.Next(&entry)) {
    const char* name8 = entry.name;
    wchar16 wide[kNameSize];
    const wchar16* name16 = WideNameOf(entry, wide);
    if ((entry.attributes & kAttributeLink) != 0) {
      RemoveTree(name16);  // the link goes, what it points to stays
      continue;
    }
    ClearAttributes(name8, name16);
    if (entry.isDirectory && NtVersion() != 4) {
      if (rootLike && wildcards) break;
      RemoveTree(name16);
    }
    if (!Exists(name8, name16)) continue;
    if (RemoveFile(name8, name16)) continue;
    PutAside(name8);
  }
}
