// Removing a folder tree without ever leaving it: a link inside may point at any folder of the
// system, and following it would delete there.
#include "platform/Strings.h"
#include "sfx/win32/Actions.h"
#include "sfx/win32/WindowsApi.h"

namespace {

bool IsLinkAttributes(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

bool RemoveOne(const wchar_t* path, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return RemoveDirectoryW(path) != 0;
  // A read-only file refuses deletion; on a link the attribute is the link's own.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
  return DeleteFileW(path) != 0;
}

// `path` holds the folder (kNameSize units) and is extended in place for each entry, so that
// the depth of the tree costs only a find record per level.
void EmptyFolder(wchar_t* path) {
  size_t length = StrLenW(reinterpret_cast<const wchar16*>(path));
  if (length + 3 > static_cast<size_t>(kNameSize)) return;
  path[length] = L'\\';
  path[length + 1] = L'*';
  path[length + 2] = 0;
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(path, &data);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const wchar_t* name = data.cFileName;
      if (name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0))) continue;
      size_t nameLength = StrLenW(reinterpret_cast<const wchar16*>(name));
      if (length + 1 + nameLength + 1 > static_cast<size_t>(kNameSize)) continue;
      MemCopy(path + length + 1, name, (nameLength + 1) * sizeof(wchar_t));
      DWORD attributes = data.dwFileAttributes;
      if (!IsLinkAttributes(attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        EmptyFolder(path);
        SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
      }
      RemoveOne(path, attributes);
    } while (FindNextFileW(search, &data));
    FindClose(search);
  }
  path[length] = 0;
}

}  // namespace

bool RemoveTree(const wchar16* tree) {
  wchar_t path[kNameSize];
  if (StrLenW(tree) >= static_cast<size_t>(kNameSize)) return false;
  StrCopyW(reinterpret_cast<wchar16*>(path), tree);
  DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (!IsLinkAttributes(attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    EmptyFolder(path);
    SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
  }
  RemoveOne(path, attributes);
  return GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES;
}
