#include "sfx/win32/SystemLibraries.h"

#include "platform/Strings.h"

namespace {

// Not in every SDK's headers for the oldest targets, so spelled out here.
constexpr DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32

bool searchRestricted = false;

bool SystemFolderPath(const char* name, char* path, size_t capacity) {
  UINT length = GetSystemDirectoryA(path, static_cast<UINT>(capacity));
  if (length == 0 || length >= capacity) return false;
  if (length + 1 + StrLen(name) + 1 > capacity) return false;
  if (path[length - 1] != '\\') path[length++] = '\\';
  StrCopy(path + length, name);
  return true;
}

}  // namespace

void RestrictLibrarySearch() {
  // kernel32 is always mapped; looking the function up by handle loads nothing.
  typedef BOOL(WINAPI * SetDirectoriesFunction)(DWORD);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto setDirectories = reinterpret_cast<SetDirectoriesFunction>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (setDirectories != nullptr && setDirectories(kSearchSystem32)) searchRestricted = true;
}

HMODULE LoadSystemLibrary(const char* name) {
  // With the search restricted, the bare name keeps the side-by-side redirection that the
  // manifest asks for (common controls 6); without it, only a full system-folder path is safe.
  if (searchRestricted) {
    HMODULE module = LoadLibraryExA(name, nullptr, kSearchSystem32);
    if (module != nullptr) return module;
  }
  char path[MAX_PATH + 64];
  if (!SystemFolderPath(name, path, sizeof path)) return nullptr;
  return LoadLibraryA(path);
}
