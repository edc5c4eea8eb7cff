// zeb a: creates an archive, a volume set or a self-extracting file from files and folders.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "Commands.h"
#include "ProgramFolder.h"
#include "Terminal.h"
#include "pack/PackRun.h"
#include "platform/Strings.h"

namespace {

// Errors and notes go to stderr; progress too, but only to a terminal, at most a few times a
// second, on one line that the summary clears.
class ConsolePackLog : public PackLog {
 public:
  ConsolePackLog() : showProgress_(StderrIsTerminal()) {}

  void Error(const char* text) override {
    ClearProgress();
    std::fprintf(stderr, "zeb: %s\n", text);
  }
  void Note(const char* text) override {
    ClearProgress();
    std::fprintf(stderr, "zeb: %s\n", text);
  }
  void Progress(uint64_t done, uint64_t total, const char* name) override {
    if (!showProgress_) return;
    uint32_t now = TickCount();
    if (shown_ && now - lastTick_ < 200) return;
    lastTick_ = now;
    unsigned percent = total == 0 ? 100 : static_cast<unsigned>(done * 100 / (total ? total : 1));
    if (percent > 100) percent = 100;
    size_t length = StrLen(name);
    const char* tail = length > 60 ? name + length - 60 : name;
    std::fprintf(stderr, "\r%3u%%  %s%-*s", percent, length > 60 ? "..." : "",
                 static_cast<int>(length > 60 ? 0 : 63 - length), tail);
    std::fflush(stderr);
    shown_ = true;
  }
  void ClearProgress() {
    if (!shown_) return;
    std::fprintf(stderr, "\r%70s\r", "");
    shown_ = false;
  }

 private:
  bool showProgress_;
  bool shown_ = false;
  uint32_t lastTick_ = 0;
};

// "10", "64k", "1m", "2g" (powers of 1024); 0 when the text is not a size.
uint64_t ParseSize(const char* text) {
  if (!IsDigit(static_cast<unsigned char>(*text))) return 0;
  uint64_t value = 0;
  for (; IsDigit(static_cast<unsigned char>(*text)); ++text) {
    if (value > (UINT64_MAX - 9) / 10) return 0;
    value = value * 10 + static_cast<uint64_t>(*text - '0');
  }
  unsigned shift = 0;
  switch (*text) {
    case 0: break;
    case 'k': case 'K': shift = 10; break;
    case 'm': case 'M': shift = 20; break;
    case 'g': case 'G': shift = 30; break;
    default: return 0;
  }
  if (*text != 0 && text[1] != 0) return 0;
  if (value > (UINT64_MAX >> shift)) return 0;
  return value << shift;
}

// Takes an option's value: attached ("-v10k") or the next argument ("-v 10k").
const char* OptionValue(const char* attached, int argc, char** argv, int* i) {
  if (*attached != 0) return attached;
  if (*i + 1 >= argc) return nullptr;
  return argv[++*i];
}

// Copies a password and blanks the argument it came from, so it does not linger where other
// processes can read a command line.
bool TakePassword(char* argumentText, char* password) {
  size_t length = StrLen(argumentText);
  bool ok = length > 0 && length < kPasswordSize;
  if (ok) StrCopy(password, argumentText);
  SecureWipe(argumentText, length);
  return ok;
}

// Whether `path` names a file that starts like a Windows program.
bool LooksLikeProgram(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char head[2] = {};
  bool program = std::fread(head, 1, 2, file) == 2 && head[0] == 'M' && head[1] == 'Z';
  std::fclose(file);
  return program;
}

// "-sfx" takes the next argument as the module only when it is a program and an archive name
// and a file still follow it; otherwise ("zeb a -sfx setup.exe FILES") the next argument is the
// archive, and the module is the one built beside this tool.
const char* TakeModule(const char* attached, int argc, char** argv, int* i) {
  if (*attached == '=') ++attached;
  if (*attached != 0) return attached;
  if (*i + 3 < argc && argv[*i + 1][0] != '-' && LooksLikeProgram(argv[*i + 1])) {
    return argv[++*i];
  }
  static char besideTool[kNameSize];
  if (!ProgramFolder(besideTool, sizeof besideTool)) return nullptr;
  StrAppend(besideTool, "zebsfx.exe");
  return besideTool;
}

}  // namespace

int AddCommand(int argc, char** argv) {
  PackOptions options;
  bool volumeNamingSet = false;
  int i = 0;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    char* arg = argv[i];
    if (std::strcmp(arg, "--") == 0) {
      ++i;
      break;
    }
    if (arg[1] == 'm' && arg[2] >= '0' && arg[2] <= '5' && arg[3] == 0) {
      options.level = arg[2] - '0';
    } else if (std::strcmp(arg, "-s") == 0) {
      options.solid = true;
    } else if (std::strcmp(arg, "-r") == 0) {
      options.recurse = true;
    } else if (std::strcmp(arg, "-vo") == 0) {
      options.oldNaming = true;
      volumeNamingSet = true;
    } else if (std::strncmp(arg, "-sfxmsg", 7) == 0) {
      options.messageBlockPath = OptionValue(arg + 7, argc, argv, &i);
      if (options.messageBlockPath == nullptr) return UsageError("a");
    } else if (std::strncmp(arg, "-sfx", 4) == 0) {
      options.modulePath = TakeModule(arg + 4, argc, argv, &i);
      if (options.modulePath == nullptr) return UsageError("a");
    } else if (std::strncmp(arg, "-hp", 3) == 0 || arg[1] == 'p') {
      bool headers = arg[1] == 'h';
      char* value = const_cast<char*>(OptionValue(arg + (headers ? 3 : 2), argc, argv, &i));
      if (value == nullptr) return UsageError("a");
      if (!TakePassword(value, options.password)) {
        std::fprintf(stderr, "zeb: the password must be 1 to %d bytes long\n",
                     static_cast<int>(kPasswordSize - 1));
        return kExitUsage;
      }
      if (headers) options.encryptHeaders = true;
    } else if (arg[1] == 'z') {
      options.commentFile = OptionValue(arg + 2, argc, argv, &i);
      if (options.commentFile == nullptr) return UsageError("a");
    } else if (arg[1] == 'v') {
      const char* value = OptionValue(arg + 2, argc, argv, &i);
      options.volumeSize = value != nullptr ? ParseSize(value) : 0;
      if (options.volumeSize == 0) {
        std::fprintf(stderr, "zeb: -v needs a size such as 1440k or 100m\n");
        return kExitUsage;
      }
    } else {
      std::fprintf(stderr, "zeb: unknown option %s\n", arg);
      return UsageError("a");
    }
  }
  if (volumeNamingSet && options.volumeSize == 0) {
    std::fprintf(stderr, "zeb: -vo names volumes: it needs -v\n");
    return kExitUsage;
  }
  if (options.messageBlockPath != nullptr && options.modulePath == nullptr) {
    std::fprintf(stderr, "zeb: -sfxmsg places a message block behind a module: it needs -sfx\n");
    return kExitUsage;
  }
  if (argc - i < 2) return UsageError("a");
  const char* archive = argv[i];

  ConsolePackLog log;
  PackSummary summary;
  int code = CreateArchive(options, archive, argv + i + 1, static_cast<size_t>(argc - i - 1), log,
                           &summary);
  log.ClearProgress();
  if (code == kPackFailed) return code;
  unsigned ratio = summary.bytesIn == 0
                       ? 0
                       : static_cast<unsigned>(summary.bytesOut * 100 / summary.bytesIn);
  std::printf("%" PRIu32 " files, %" PRIu32 " folders, %" PRIu64 " bytes in, %" PRIu64
              " bytes out, ratio %u%%",
              summary.files, summary.folders, summary.bytesIn, summary.bytesOut, ratio);
  if (summary.volumes > 1) std::printf(", %" PRIu32 " volumes", summary.volumes);
  std::printf("\n");
  return code;
}
