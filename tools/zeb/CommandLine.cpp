#include "CommandLine.h"

#include <cstdio>
#include <cstring>

#include "platform/Strings.h"

char* CommandLine::NextSwitch() {
  current_ = nullptr;
  while (next_ < argc_) {
    char* argument = argv_[next_++];
    if (!switchesEnded_ && std::strcmp(argument, "--") == 0) {
      switchesEnded_ = true;
      continue;
    }
    // A lone "-" is a name, as in other tools.
    if (!switchesEnded_ && argument[0] == '-' && argument[1] != 0) {
      current_ = argument;
      return argument;
    }
    operands_.push_back(argument);
  }
  return nullptr;
}

char* CommandLine::Value(size_t nameLength) {
  if (current_ == nullptr) return nullptr;
  if (std::strlen(current_) > nameLength) return current_ + nameLength;
  if (next_ >= argc_) return nullptr;
  return argv_[next_++];
}

SwitchResult TakePasswordSwitch(CommandLine& line, const char* option, Password& password,
                                bool headersToo, bool* headers) {
  size_t nameLength = 0;
  if (option[1] == 'p') {
    nameLength = 2;
  } else if (headersToo && option[1] == 'h' && option[2] == 'p') {
    nameLength = 3;
  } else {
    return SwitchResult::NotMine;
  }
  if (headers != nullptr) *headers = nameLength == 3;
  char* value = line.Value(nameLength);
  if (value == nullptr) return SwitchResult::Bad;  // the command's usage line says the rest
  const size_t length = std::strlen(value);
  // One rule for every command: a key is never derived from a silently shortened password.
  const bool ok = length > 0 && password.Set(value);
  SecureWipe(value, length);
  if (!ok) {
    std::fprintf(stderr, "zeb: the password must be 1 to %d bytes long\n",
                 static_cast<int>(Password::kMaxLength));
    return SwitchResult::Bad;
  }
  return SwitchResult::Taken;
}
