// Symbolic links for tests, made the same way on every system.
#pragma once

#include <filesystem>
#include <string>

namespace zebtest {

// Makes `at` a symbolic link to `target` (a folder link when `folder`); false with the reason in
// `why` when this system, or this user, cannot make one.
bool MakeSymbolicLink(const std::filesystem::path& at, const std::filesystem::path& target,
                      bool folder, std::string* why);

}  // namespace zebtest
