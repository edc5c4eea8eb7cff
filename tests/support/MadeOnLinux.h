// An archive as zeb on Linux made it, kept byte for byte, for the tests that open it elsewhere.
#pragma once

#include <string>

namespace zebtest {

// `zeb a -m0 -p PASSWORD password-made-on-linux.zeb secret.txt` in a UTF-8 locale: one encrypted
// file. The password holds Cyrillic letters, which no Western code page has, and the euro sign.
extern const char kLinuxPassword[];        // UTF-8
extern const char kLinuxSecretName[];
extern const char kLinuxSecretContent[];
std::string PasswordArchiveMadeOnLinux();

}  // namespace zebtest
