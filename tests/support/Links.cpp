#include "support/Links.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace zebtest {

bool MakeSymbolicLink(const std::filesystem::path& at, const std::filesystem::path& target,
                      bool folder, std::string* why) {
#ifdef _WIN32
  // The C++ library of this toolchain makes no links on Windows, and the headers target systems
  // older than the call: it is looked up at run time. Flags: folder 1, unprivileged 2.
  using CreateLink = BOOLEAN(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
  auto create = reinterpret_cast<CreateLink>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "CreateSymbolicLinkW")));
  if (create == nullptr) {
    *why = "this system has no symbolic links";
    return false;
  }
  DWORD flags = (folder ? 1u : 0u) | 2u;
  if (create(at.wstring().c_str(), target.wstring().c_str(), flags) != 0) {
    // wine answers success and makes nothing; the entry itself must be there (dangling or not).
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(at.wstring().c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
      FindClose(search);
      return true;
    }
    *why = "CreateSymbolicLinkW reported success but made no link (as under wine)";
    return false;
  }
  *why = "this system does not make symbolic links (error " + std::to_string(GetLastError()) + ")";
  return false;
#else
  std::error_code error;
  if (folder)
    std::filesystem::create_directory_symlink(target, at, error);
  else
    std::filesystem::create_symlink(target, at, error);
  if (error) *why = "this system does not make symbolic links: " + error.message();
  return !error;
#endif
}

}  // namespace zebtest
