#include "sfx/win32/Registry.h"

#include "platform/Strings.h"
#include "sfx/RememberedPath.h"
#include "sfx/ScriptSettings.h"
#include "sfx/win32/SfxApp.h"
#include "view/win32/WindowText.h"

namespace {

const char kRememberedPathsKey[] = "Software\\Kolbix SFX";
constexpr REGSAM kWriteAccess = 0x20006;  // KEY_WRITE

}  // namespace

bool ReadRegistryText(HKEY root, const char* key, const char* value, char* out, size_t size) {
  out[0] = 0;
  HKEY opened;
  if (RegOpenKeyExW(root, WideText(key).get(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) {
    return false;
  }
  // One unit is held back, so that a value stored without its terminator still ends here.
  wchar_t text[kPathBuffer];
  DWORD type = 0;
  DWORD bytes = sizeof text - sizeof(wchar_t);
  LONG status = RegQueryValueExW(opened, WideText(value).get(), nullptr, &type,
                                 reinterpret_cast<BYTE*>(text), &bytes);
  RegCloseKey(opened);
  if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  text[bytes / sizeof(wchar_t)] = 0;
  NarrowCut(text, out, size);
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
  if (RegCreateKeyExW(HKEY_CURRENT_USER, WideText(kRememberedPathsKey).get(), 0, nullptr, 0,
                      kWriteAccess, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  WideText text(destination);
  RegSetValueExW(key, WideText(valueName).get(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.get()),
                 static_cast<DWORD>((StrLenW(reinterpret_cast<const wchar16*>(text.get())) + 1) *
                                    sizeof(wchar_t)));
  RegCloseKey(key);
}
