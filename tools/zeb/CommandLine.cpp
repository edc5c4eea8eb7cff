#include "CommandLine.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
// Would rename the platform layer's conversions.
#undef OemToAnsi
#undef AnsiToOem
#else
#include <unistd.h>
#endif

#include "BreakSignals.h"
#include "ConsoleText.h"
#include "ToolFiles.h"
#include "platform/StoredText.h"
#include "platform/Strings.h"

namespace {

bool quietOutput = false;

}  // namespace

bool QuietOutput() { return quietOutput; }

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
      if (std::strcmp(argument, "-q") == 0) {
        quietOutput = true;
        continue;
      }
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

namespace {

// Room for the longest password, its line break and one byte more, which tells a password that is
// too long from one that fits.
constexpr size_t kLineRoom = Password::kMaxLength + 3;

// Keeps the first line of `text` (`length` bytes): a trailing "\n" or "\r\n" and all after it go.
size_t FirstLine(char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '\n') {
      length = i > 0 && text[i - 1] == '\r' ? i - 1 : i;
      break;
    }
  }
  text[length] = 0;
  return length;
}

// Reads at most `size` - 1 bytes, stopping after a line break; -1 on a read error.
long ReadDescriptor(int fd, char* buffer, size_t size) {
  size_t total = 0;
  while (total + 1 < size) {
#ifdef _WIN32
    int got = _read(fd, buffer + total, 1);
#else
    ssize_t got = read(fd, buffer + total, 1);
    // A signal that is no break request (a stop and continue) leaves the wait as it was.
    if (got < 0 && errno == EINTR && !BreakSignalled()) continue;
#endif
    if (got < 0) return -1;
    if (got == 0) break;
    // One byte at a time, so that nothing after the line is taken from a shared descriptor.
    if (buffer[total++] == '\n') break;
  }
  return static_cast<long>(total);
}

long ReadFileStart(const char* path, char* buffer, size_t size) {
  std::FILE* file = OpenForReading(path);
  if (file == nullptr) return -1;
  std::setvbuf(file, nullptr, _IONBF, 0);
  size_t got = std::fread(buffer, 1, size - 1, file);
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return failed ? -1 : static_cast<long>(got);
}

enum class Source { Argument, File, Descriptor, Environment };

// A password read from a file or descriptor into `read` (room for three times kLineRoom bytes),
// in the tool's text. On Windows a file in the ANSI code page, as every such file was written
// before the tool read UTF-8, still gives the password it gave; a UTF-8 one gives what it gives
// on every system. (Elsewhere the bytes were always taken as UTF-8.)
void PasswordBytesToText(char* read) {
#ifdef _WIN32
  if (IsValidUtf8(read, std::strlen(read))) return;
  wchar_t wide[kLineRoom];
  char converted[3 * kLineRoom];
  if (MultiByteToWideChar(CP_ACP, 0, read, -1, wide, kLineRoom) > 0 &&
      WideCharToMultiByte(CP_UTF8, 0, wide, -1, converted, sizeof converted, nullptr, nullptr) > 0) {
    std::strcpy(read, converted);
  }
  SecureWipe(wide, sizeof wide);
  SecureWipe(converted, sizeof converted);
#else
  (void)read;
#endif
}

}  // namespace

size_t CommandLine::OperandsAfterNext() const {
  size_t count = 0;
  bool ended = switchesEnded_;
  for (int k = next_ + 1; k < argc_; ++k) {
    if (!ended && std::strcmp(argv_[k], "--") == 0) {
      ended = true;
    } else if (ended || argv_[k][0] != '-' || argv_[k][1] == 0) {
      ++count;
    }
  }
  return count;
}

SwitchResult TakePasswordSwitch(CommandLine& line, const char* option, Password& password,
                                bool headersToo, bool* headers) {
  size_t nameLength = 0;
  Source source = Source::Argument;
  if (std::strcmp(option, "--password-fd") == 0) {
    source = Source::Descriptor;
    nameLength = std::strlen(option);
  } else if (std::strcmp(option, "--password-env") == 0) {
    source = Source::Environment;
  } else if (option[1] == 'p') {
    nameLength = 2;
  } else if (headersToo && option[1] == 'h' && option[2] == 'p') {
    nameLength = 3;
  } else {
    return SwitchResult::NotMine;
  }
  if (headers != nullptr) *headers = nameLength == 3;
  std::string environment;
  char* value = source != Source::Environment                      ? line.Value(nameLength)
                : EnvironmentValue(kPasswordVariable, &environment) ? &environment[0]
                                                                     : nullptr;
  if (value == nullptr) {
    if (source == Source::Environment)
      PrintText(stderr, "zeb: --password-env: %s is not set\n", kPasswordVariable);
    return SwitchResult::Bad;  // otherwise the command's usage line says the rest
  }
  if (source == Source::Argument && value[0] == '@') {
    if (value[1] == '@') {
      ++value;  // "@@" stands for a password that begins with '@'
    } else {
      source = Source::File;
    }
  }

  char read[3 * kLineRoom];
  const char* text = value;
  bool readable = true;
  if (source == Source::File || source == Source::Descriptor) {
    long got;
    if (source == Source::File) {
      got = ReadFileStart(value + 1, read, kLineRoom);
    } else {
      char* end = nullptr;
      long fd = std::strtol(value, &end, 10);
      got = end != value && *end == 0 && fd >= 0 ? ReadDescriptor(static_cast<int>(fd), read, kLineRoom) : -1;
    }
    readable = got >= 0;
    FirstLine(read, readable ? static_cast<size_t>(got) : 0);
    PasswordBytesToText(read);
    text = read;
  }
  const size_t length = std::strlen(text);
  // One rule for every command: a key is never derived from a silently shortened password.
  const bool ok = readable && length > 0 && password.Set(text);
  SecureWipe(read, sizeof read);
  // The command line can be read by other processes; the environment of a process only by its
  // owner, and it goes on to children, so the variable stays as the user set it.
  // The copy taken from it is the tool's own.
  if (source != Source::Environment || !environment.empty()) SecureWipe(value, std::strlen(value));
  if (!readable) {
    // A wait for the password that an interrupt ended is no failure to report.
    if (!BreakSignalled()) {
      PrintText(stderr, "zeb: cannot read the password from %s\n",
                   source == Source::File ? "the file" : "the file descriptor");
    }
    return SwitchResult::Bad;
  }
  if (!ok) {
    PrintText(stderr, "zeb: the password must be 1 to %d bytes long\n",
                 static_cast<int>(Password::kMaxLength));
    return SwitchResult::Bad;
  }
  return SwitchResult::Taken;
}

uint64_t ParseSize(const char* text) {
  if (!IsDigit(static_cast<unsigned char>(*text))) return 0;
  uint64_t value = 0;
  for (; IsDigit(static_cast<unsigned char>(*text)); ++text) {
    if (value > (UINT64_MAX - 9) / 10) return 0;
    value = value * 10 + static_cast<uint64_t>(*text - '0');
  }
  unsigned shift = 0;
  switch (*text) {
    case 'k': case 'K': shift = 10; break;
    case 'm': case 'M': shift = 20; break;
    case 'g': case 'G': shift = 30; break;
    case 't': case 'T': shift = 40; break;
    default: break;
  }
  if (shift != 0) ++text;
  // "5MB" and "5mb" as much as "5M": the B only says bytes.
  if (*text == 'b' || *text == 'B') ++text;
  if (*text != 0) return 0;
  if (value > (UINT64_MAX >> shift)) return 0;
  return value << shift;
}
