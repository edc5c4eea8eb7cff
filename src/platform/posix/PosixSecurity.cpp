// NTFS services on POSIX: there are no security descriptors or alternate streams to set.
#include "platform/OsBackend.h"

namespace os {

bool SupportsNtfsServices() { return false; }

bool EnableSecurityPrivileges() { return false; }

bool SetFileSecurityDescriptor(const char*, const wchar16*, uint32_t, const uint8_t*) { return false; }

}  // namespace os
