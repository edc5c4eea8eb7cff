// TempMode's folder: made fresh under the temporary folder, removed at the end of the process.
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "sfx/ScriptSettings.h"
#include "sfx/win32/Actions.h"
#include "sfx/win32/WindowsApi.h"

// The system's random source (RtlGenRandom), exported by advapi32 under this name.
extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

namespace {

constexpr int kAttempts = 16;

// The folder this process made; only this one is ever removed.
char madeFolder[kNameSize];

}  // namespace

void CreateTempFolder(char* folder, size_t size) {
  folder[0] = 0;
  // The user's own temporary folder, which lies under the profile and so may be named in any
  // language.
  wchar_t wide[kNameSize];
  DWORD length = GetTempPathW(kNameSize, wide);
  char temporary[kNameSize];
  if (length == 0 || length >= kNameSize ||
      !ToNarrow(reinterpret_cast<wchar16*>(wide), temporary, sizeof temporary - 1)) {
    return;
  }
  AppendSeparator(temporary);
  // A name nobody can guess, made here and now: a folder or link that someone placed under a
  // predictable name could otherwise receive the files or redirect their removal.
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    uint32_t random[2];
    if (!SystemFunction036(random, sizeof random)) return;
    char candidate[kNameSize];
    Format(candidate, sizeof candidate, "%s%s%08x%08x", temporary, kTempPrefix, random[0],
           random[1]);
    if (StrLen(candidate) >= size) return;
    int made = MakeDirectory(candidate, nullptr, 0);
    if (made == 0) {
      StrCopy(madeFolder, candidate);
      StrCopy(folder, candidate);
      return;
    }
    if (!Exists(candidate, nullptr)) return;  // not taken by another: it cannot be made at all
  }
}

void RemoveTempFolder() {
  if (madeFolder[0] == 0) return;
  // A folder that is the process's current folder cannot be removed.
  char parent[kNameSize];
  StrCopy(parent, madeFolder);
  StripName(parent);
  SetCurrentFolder(parent, nullptr);
  wchar16 wide[kNameSize];
  if (ToWide(madeFolder, wide, kNameSize)) RemoveTree(wide);
  madeFolder[0] = 0;
}
