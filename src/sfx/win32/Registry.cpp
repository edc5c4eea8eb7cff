/*
 * Reads string values from the registry and keeps, under the current user, a destination for a
 * script path. Loading and saving derive the value name with the same function, so a saved
 * destination is found again only for the same script path. Failures stay silent: a load leaves
 * the path as it was, a save is skipped.
 */
#include "sfx/win32/Registry.h"

#include "platform/Strings.h"
#include "sfx/RememberedPath.h"
#include "sfx/ScriptSettings.h"
#include "sfx/win32/SfxApp.h"

namespace {

const char kRememberedPathsKey[] = "Software\\Kolbix SFX";
constexpr REGSAM kWriteAccess = 0x20006;  // KEY_WRITE

}  // namespace

bool ReadRegistryText(HKEY root, const char* key, const char* value, char* out, size_t size) {
  // Emptied first, so that a key that does not open still leaves a valid string. `size` must be at
  // least 1.
  out[0] = 0;
  HKEY opened;
  if (RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return false;
  // One byte is held back, so that a value stored without its terminator still ends here.
  DWORD type = 0;
  DWORD bytes = static_cast<DWORD>(size - 1);
  LONG status = RegQueryValueExA(opened, value, nullptr, &type, reinterpret_cast<BYTE*>(out), &bytes);
  RegCloseKey(opened);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
    out[0] = 0;
    return false;
  }
  // `bytes` is now the count stored. With a `size` of 1024 at most 1023 bytes are read, so the
  // terminator lands at index 1023 at the latest.
  out[bytes < size ? bytes : size - 1] = 0;
  return true;
}

void LoadRememberedPath(char* path, size_t size) {
  char valueName[kPathBuffer];
  // The value name is built first, because `path` is both the input and the buffer overwritten
  // below.
  RememberedPathValueName(path, valueName, sizeof valueName);
  char remembered[kPathBuffer];
  if (ReadRegistryText(HKEY_CURRENT_USER, kRememberedPathsKey, valueName, remembered,
                       sizeof remembered) &&
      remembered[0] != 0) {
    StrCopyN(path, remembered, size - 1);
    path[size - 1] = 0;
  }
}

void SaveRememberedPath(const char* destination) {
  const ScriptSettings& settings = Settings();
  if (!settings.savePath || settings.scriptPath[0] == 0) return;
  // Named after the script's path, never after what the user typed.
  char valueName[kPathBuffer];
  RememberedPathValueName(settings.scriptPath, valueName, sizeof valueName);
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kRememberedPathsKey, 0, nullptr, 0, kWriteAccess, nullptr,
                      &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  // The length of REG_SZ data includes the terminator, hence the + 1.
  RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(destination),
                 static_cast<DWORD>(StrLen(destination) + 1));
  RegCloseKey(key);
}
