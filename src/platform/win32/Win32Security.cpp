// NTFS services on Windows: the process privileges for restoring security and the call that
// applies a stored security descriptor to a file.
#include "platform/win32/Win32Api.h"

namespace {

// True when the adjustment succeeded and the token really holds the privilege now: the call
// also succeeds, with ERROR_NOT_ALL_ASSIGNED, when the privilege is not the process's to enable.
bool EnablePrivilege(HANDLE token, const char* privilegeName) {
  TOKEN_PRIVILEGES privileges;
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!::LookupPrivilegeValueA(nullptr, privilegeName, &privileges.Privileges[0].Luid)) return false;
  if (!::AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr)) return false;
  return ::GetLastError() == ERROR_SUCCESS;
}

}  // namespace

namespace os {

bool SupportsNtfsServices() { return ::NtVersion() != 0; }

bool EnableSecurityPrivileges() {
  HANDLE token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return false;
  const bool securityOn = EnablePrivilege(token, "SeSecurityPrivilege");
  // Lets owners other than the user be set; whether it was granted changes nothing here.
  EnablePrivilege(token, "SeRestorePrivilege");
  ::CloseHandle(token);
  return securityOn;
}

bool SetFileSecurityDescriptor(const char* name8, const wchar16* name16, uint32_t information,
                               const uint8_t* descriptor) {
  PSECURITY_DESCRIPTOR sd = const_cast<uint8_t*>(descriptor);
  win32::WideName name(name8, name16);
  return name.get() != nullptr && ::SetFileSecurityW(name.get(), information, sd) != 0;
}

}  // namespace os
