// zeb a: creates an archive, a volume set or a self-extracting file from files and folders.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ArchiveInput.h"
#include "BreakSignals.h"
#include "CommandLine.h"
#include "Commands.h"
#include "ConsoleText.h"
#include "DefaultModule.h"
#include "MessageTemplateOutput.h"
#include "OutputText.h"
#include "ScriptReport.h"
#include "Terminal.h"
#include "ToolFiles.h"
#include "encode/LzEncoder.h"
#include "host/ErrorReporter.h"
#include "encode/PpmBlockCoder.h"
#include "pack/PackRun.h"
#include "platform/FileSystem.h"
#include "platform/Strings.h"

namespace {

// Errors and notes go to stderr; progress too, but only to a terminal, at most a few times a
// second, on one line that the summary clears.
class ConsolePackLog : public PackLog {
 public:
  // Whether stderr is a terminal is settled once here, so a run redirected to a file gets errors
  // and notes but no progress text.
  ConsolePackLog() : showProgress_(StderrIsTerminal()) {}

  void Error(const char* text) override {
    ClearProgress();
    PrintText(stderr, "zeb: %s\n", text);
  }
  void Note(const char* text) override {
    ClearProgress();
    PrintText(stderr, "zeb: %s\n", text);
  }
  void Progress(uint64_t done, uint64_t total, const char* name) override {
    if (!showProgress_) return;
    uint32_t now = TickCount();
    if (shown_ && now - lastTick_ < 200) return;
    lastTick_ = now;
    unsigned percent = total == 0 ? 100 : static_cast<unsigned>(done * 100 / (total ? total : 1));
    if (percent > 100) percent = 100;
    // A re-packed entry of the archive added to is named as stored, with its separators.
    const std::string shown = DisplayPath(name);
    size_t length = shown.size();
    const char* tail = length > 60 ? shown.c_str() + length - 60 : shown.c_str();
    while ((static_cast<unsigned char>(*tail) & 0xC0) == 0x80) ++tail;  // a whole first character
    PrintText(stderr, "\r%3u%%  %s%-*s", percent, length > 60 ? "..." : "",
                 static_cast<int>(length > 60 ? 0 : 63 - length), tail);
    std::fflush(stderr);
    shown_ = true;
  }
  bool Cancelled() override { return BreakSignalled(); }
  bool Committing() override { return PassBreakPoint(); }
  void ClearProgress() {
    if (!shown_) return;
    PrintText(stderr, "\r%70s\r", "");
    shown_ = false;
  }

 private:
  bool showProgress_;
  // True while a progress line stands on the terminal; ClearProgress does nothing otherwise, so it
  // can be called before any output.
  bool shown_ = false;
  uint32_t lastTick_ = 0;
};

// -mp, -mpORDER or -mpORDER:MB.
bool ParsePpmSwitch(const char* text, PackOptions& options) {
  auto number = [&text](uint32_t* value) {
    if (*text < '0' || *text > '9') return false;
    uint32_t n = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
      n = n * 10 + uint32_t(*text - '0');
      if (n > 1000) return false;
    }
    *value = n;
    return true;
  };
  uint32_t order = uint32_t(options.ppmOrder != 0 ? options.ppmOrder : PackOptions::kForcedPpmOrder);
  uint32_t megabytes = options.ppmMegabytes;
  if (*text != 0 && !number(&order)) return false;
  if (*text == ':') {
    ++text;
    if (!number(&megabytes)) return false;
  }
  if (*text != 0 || !PpmBlockCoder::ValidOrder(int(order)) || megabytes < 1 || megabytes > 256) {
    return false;
  }
  options.ppmAlways = true;
  options.ppmNever = false;
  options.ppmOrder = int(order);
  options.ppmMegabytes = megabytes;
  if (options.level == 0) options.level = LzEncoder::kMaxLevel;
  return true;
}

// Whether `path` names a file that starts like a Windows program.
bool LooksLikeProgram(const char* path) {
  // Opening a FIFO to look would wait for a writer.
  FoundEntry found;
  if (!LookUp(path, nullptr, &found) || found.isDirectory || SpecialFileKind(found.posixMode) != nullptr) {
    return false;
  }
  FILE* file = OpenForReading(path);
  if (file == nullptr) return false;
  char head[2] = {};
  bool program = std::fread(head, 1, 2, file) == 2 && head[0] == 'M' && head[1] == 'Z';
  std::fclose(file);
  return program;
}

// "-sfx" takes the next argument as the module only when it is a program and an archive name
// and a file still follow it; otherwise ("zeb a -sfx setup.exe FILES") the next argument is the
// archive, and the module is the default one (null here; see DefaultModule.h).
const char* TakeModule(CommandLine& line, const char* attached) {
  if (*attached == '=') ++attached;
  if (*attached != 0) return attached;
  const char* next = line.Peek();
  if (next != nullptr && next[0] != '-' && line.OperandsAfterNext() >= 2 && LooksLikeProgram(next)) {
    return line.Value(4);
  }
  return nullptr;
}

// A bare "-v" asks to be told what the run takes; "-v SIZE" makes volumes. A size starts with a
// digit, so "-v 0" stays a bad size rather than an archive named "0".
bool IsVerboseSwitch(const CommandLine& line, const char* arg) {
  if (std::strcmp(arg, "-v") != 0) return false;
  const char* next = line.Peek();
  return next == nullptr || !IsDigit(static_cast<unsigned char>(next[0]));
}

// The time of the blocks the maker makes itself, for reproducible builds; false when the
// variable is set to something that is no time.
bool SourceDateEpoch(int64_t* seconds) {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  // Unset and empty both count as not given: the caller's value stays unchanged.
  if (text == nullptr || *text == 0) return true;
  int64_t value = 0;
  for (const char* p = text; *p != 0; ++p) {
    // The limit leaves room for one more digit up to 9, so the next line cannot overflow. A sign
    // or a space is no digit and is refused.
    if (!IsDigit(static_cast<unsigned char>(*p)) || value > (INT64_MAX - 9) / 10) return false;
    value = value * 10 + (*p - '0');
  }
  *seconds = value;
  return true;
}

// A name that ends like a program's: an archive added to under it is an installer.
bool IsProgramName(const char* archive) {
  const size_t length = std::strlen(archive);
  return length > 4 && CompareNoCase(archive + length - 4, ".exe") == 0;
}

// What the switches of `zeb a` set, beyond the options of the run itself.
struct AddArguments {
  PackOptions options;
  bool volumeNamingSet = false;
  bool levelGiven = false;
  bool makesInstaller = false;
  bool verbose = false;
  bool strict = false;
  bool messageTemplate = false;
};

// Each switch of `zeb a`: its name, whether it is the whole argument or only its start (a value
// or a number follows), and what taking it does. A taker answers kTaken, kNotMine (the argument
// only starts like this switch: the table goes on) or the exit code that ends the command, having
// said why.
constexpr int kTaken = -1;
constexpr int kNotMine = -2;
enum class Match { kWhole, kStart };
struct AddSwitch {
  const char* name;
  Match match;
  int (*take)(AddArguments& args, CommandLine& line, const char* arg);
};

// A switch of a name alone that sets a flag of the command or of the run.
template <bool AddArguments::*flag>
int SetFlag(AddArguments& args, CommandLine&, const char*) {
  args.*flag = true;
  return kTaken;
}

template <bool PackOptions::*flag>
int SetOption(AddArguments& args, CommandLine&, const char*) {
  args.options.*flag = true;
  return kTaken;
}

// -sfxicon, -sfxpicture and -sfxversion: a path attached (with or without '=') or as the next
// argument, for the branding.
template <const char* ModuleBranding::*path, size_t length>
int TakeBrandingPath(AddArguments& args, CommandLine& line, const char* arg) {
  args.options.branding.*path = line.Value(arg[length] == '=' ? length + 1 : length);
  return args.options.branding.*path != nullptr ? kTaken : UsageError("a");
}

int TakeAdministrator(AddArguments& args, CommandLine&, const char*) {
  args.options.branding.requireAdministrator = true;
  return kTaken;
}

int TakeLevel(AddArguments& args, CommandLine&, const char* arg) {
  if (!IsDigit(static_cast<unsigned char>(arg[2]))) return kNotMine;
  if (arg[2] > '5' || arg[3] != 0) {
    PrintText(stderr, "zeb: %s: the levels are 0 to 5 (-m0 stores, -m5 packs best)\n", arg);
    return kExitUsage;
  }
  args.options.level = arg[2] - '0';
  args.options.ppmAlways = false;
  args.levelGiven = true;
  return kTaken;
}

int TakeNoModel(AddArguments& args, CommandLine&, const char*) {
  args.options.ppmAlways = false;
  args.options.ppmNever = true;
  return kTaken;
}

int TakeModel(AddArguments& args, CommandLine&, const char* arg) {
  if (!ParsePpmSwitch(arg + 3, args.options)) {
    PrintText(stderr, "zeb: -mp takes an order (2 to 16, 19, 22, ... 64) and :MB (1 to 256), "
                         "as in -mp8 or -mp2:1\n");
    return kExitUsage;
  }
  args.levelGiven = true;
  return kTaken;
}

int TakeFilters(AddArguments& args, CommandLine&, const char* arg) {
  args.options.filters = arg[3] == '+';
  return kTaken;
}

int TakeThreads(AddArguments& args, CommandLine& line, const char*) {
  const char* value = line.Value(3);
  char* end = nullptr;
  unsigned long threads = value != nullptr ? std::strtoul(value, &end, 10) : 0;
  if (value == nullptr || end == value || *end != 0 || threads < 1 || threads > 256) {
    PrintText(stderr, "zeb: -mt takes a number of threads from 1 to 256, as in -mt4\n");
    return kExitUsage;
  }
  args.options.threads = static_cast<unsigned>(threads);
  return kTaken;
}

// -s=1: one stream; -s=SIZE: solid groups of about SIZE bytes.
int TakeSolidGroups(AddArguments& args, CommandLine&, const char* arg) {
  uint64_t size = std::strcmp(arg + 3, "1") == 0 ? 0 : ParseSize(arg + 3);
  if (size == 0 && std::strcmp(arg + 3, "1") != 0) {
    PrintText(stderr, "zeb: -s= takes 1 (one stream) or a group size such as 64m\n");
    return kExitUsage;
  }
  args.options.solid = true;
  args.options.solidGroupBytes = size;
  return kTaken;
}

int TakeOldNaming(AddArguments& args, CommandLine&, const char*) {
  args.options.oldNaming = true;
  args.volumeNamingSet = true;
  return kTaken;
}

// A path that follows the switch's first `length` characters, attached or as the next argument.
template <const char* PackOptions::*path, size_t length>
int TakePath(AddArguments& args, CommandLine& line, const char*) {
  args.options.*path = line.Value(length);
  return args.options.*path != nullptr ? kTaken : UsageError("a");
}

int TakeInstaller(AddArguments& args, CommandLine& line, const char* arg) {
  args.options.modulePath = TakeModule(line, arg + 4);
  args.makesInstaller = true;
  return kTaken;
}

// A bare -v asks what the run takes; -v SIZE or -vSIZE makes volumes.
int TakeVolumes(AddArguments& args, CommandLine& line, const char* arg) {
  if (IsVerboseSwitch(line, arg)) {
    args.verbose = true;
    return kTaken;
  }
  const char* value = line.Value(2);
  args.options.volumeSize = value != nullptr ? ParseSize(value) : 0;
  if (args.options.volumeSize == 0) {
    PrintText(stderr, "zeb: -v needs a size such as 1440k, 100m or 5MB\n");
    return kExitUsage;
  }
  return kTaken;
}

// In the order they are tried: a longer name before a shorter one it starts with.
const AddSwitch kAddSwitches[] = {
    {"--strict", Match::kWhole, SetFlag<&AddArguments::strict>},
    {"--sfxmsg-template", Match::kWhole, SetFlag<&AddArguments::messageTemplate>},
    {"--follow-links", Match::kWhole, SetOption<&PackOptions::followLinks>},
    {"-sfxadmin", Match::kWhole, TakeAdministrator},
    {"-sfxicon", Match::kStart, TakeBrandingPath<&ModuleBranding::iconPath, 8>},
    {"-sfxpicture", Match::kStart, TakeBrandingPath<&ModuleBranding::picturePath, 11>},
    {"-sfxversion", Match::kStart, TakeBrandingPath<&ModuleBranding::versionInfo, 11>},
    {"-sfxmsg", Match::kStart, TakePath<&PackOptions::messageBlockPath, 7>},
    {"-sfx", Match::kStart, TakeInstaller},
    {"-mp-", Match::kWhole, TakeNoModel},
    {"-mp", Match::kStart, TakeModel},
    {"-mf-", Match::kWhole, TakeFilters},
    {"-mf+", Match::kWhole, TakeFilters},
    {"-mt", Match::kStart, TakeThreads},
    {"-m", Match::kStart, TakeLevel},
    {"-ow", Match::kWhole, SetOption<&PackOptions::overwrite>},
    {"-s", Match::kWhole, SetOption<&PackOptions::solid>},
    {"-s=", Match::kStart, TakeSolidGroups},
    {"-r", Match::kWhole, SetOption<&PackOptions::recurse>},
    {"-vo", Match::kWhole, TakeOldNaming},
    {"-v", Match::kStart, TakeVolumes},
    {"-z", Match::kStart, TakePath<&PackOptions::commentFile, 2>},
};

// kTaken, or the exit code that ends the command.
int TakeAddSwitch(AddArguments& args, CommandLine& line, char* arg) {
  for (const AddSwitch& entry : kAddSwitches) {
    const size_t length = std::strlen(entry.name);
    const bool matches = entry.match == Match::kWhole ? std::strcmp(arg, entry.name) == 0
                                                      : std::strncmp(arg, entry.name, length) == 0;
    if (!matches) continue;
    const int result = entry.take(args, line, arg);
    if (result != kNotMine) return result;
  }
  bool headers = false;
  SwitchResult password = TakePasswordSwitch(line, arg, args.options.password, true, &headers);
  if (password == SwitchResult::Bad) return kExitUsage;
  if (password == SwitchResult::Taken) {
    if (headers) args.options.encryptHeaders = true;
    return kTaken;
  }
  PrintText(stderr, "zeb: unknown option %s\n", arg);
  return UsageError("a");
}

}  // namespace

int AddCommand(int argc, char** argv) {
  AddArguments args;
  PackOptions& options = args.options;
  CommandLine line(argc, argv);
  while (char* arg = line.NextSwitch()) {
    const int taken = TakeAddSwitch(args, line, arg);
    if (taken != kTaken) return taken;
  }
  options.keepArchiveLevel = !args.levelGiven;
  if (args.volumeNamingSet && options.volumeSize == 0) {
    PrintText(stderr, "zeb: -vo names volumes: it needs -v\n");
    return kExitUsage;
  }
  if (options.messageBlockPath != nullptr && !args.makesInstaller) {
    PrintText(stderr, "zeb: -sfxmsg places a message block behind a module: it needs -sfx\n");
    return kExitUsage;
  }
  if (options.branding.Any() && !args.makesInstaller) {
    PrintText(stderr, "zeb: -sfxicon, -sfxpicture, -sfxversion and -sfxadmin change the module: "
                         "they need -sfx\n");
    return kExitUsage;
  }
  const std::vector<char*>& operands = line.Operands();
  if (args.messageTemplate) {
    // The template is made from a module: named, or found as -sfx finds it.
    if (operands.size() > 1) return UsageError("a");
    if (operands.size() == 1) options.modulePath = operands[0];
    args.makesInstaller = true;
  } else if (operands.size() < 2) {
    return UsageError("a");
  }

  std::vector<ModulePlace> places;
  const char* modulePlace = "named with -sfx";
  if (args.makesInstaller && options.modulePath == nullptr) {
    places = DefaultModulePlaces();
    const ModulePlace* found = FirstExisting(places);
    if (found == nullptr) {
      std::string tried;
      for (const ModulePlace& place : places) tried += (tried.empty() ? "" : ", nor ") + place.path;
      PrintText(stderr, "zeb: -sfx without a module: %s; name one with -sfx MODULE\n",
                   tried.empty() ? "zeb's own folder cannot be told" : ("there is no " + tried).c_str());
      // As for a module named with -sfx that cannot be opened.
      return kPackOpenFailed;
    }
    options.modulePath = found->path.c_str();
    modulePlace = found->where;
  }
  if (args.verbose && args.makesInstaller && !args.messageTemplate) PrintText(stdout, "Module: %s (%s)\n", options.modulePath, modulePlace);
  if (args.messageTemplate) return PrintMessageTemplate(options.modulePath);
  const char* archive = operands[0];
  if (!CheckNotSpecial(archive)) return kExitOpen;

  // The module reads its script without a word about what it cannot use: say it before packing.
  if (options.commentFile != nullptr && (args.makesInstaller || IsProgramName(archive))) {
    size_t warnings = 0;
    if (CheckScriptFile(options.commentFile, &warnings) && args.strict && warnings > 0) {
      PrintText(stderr, "zeb: %zu warning%s in the script %s: nothing written (--strict)\n", warnings,
                   warnings > 1 ? "s" : "", options.commentFile);
      return kExitUsage;
    }
  }

  if (!SourceDateEpoch(&options.fixedTime)) {
    PrintText(stderr, "zeb: SOURCE_DATE_EPOCH must be a number of seconds since 1970\n");
    return kExitUsage;
  }

  ConsolePackLog log;
  PackSummary summary;
  int code = CreateArchive(options, archive, operands.data() + 1, operands.size() - 1, log, &summary);
  log.ClearProgress();
  // Any other code: no archive was written, and the run has said why.
  if (code != kPackOk && code != kPackInputsLeftOut) return code;
  if (QuietOutput()) return code;
  if (summary.kept > 0 || summary.replaced > 0) {
    // Added to an archive: the new data alone has no ratio to the whole archive. What was
    // added, then what the archive now holds.
    PrintText(stdout, "%" PRIu32 " files, %" PRIu32 " folders, %" PRIu64 " bytes added, %" PRIu32 " kept, %" PRIu32
                " replaced: the archive holds %" PRIu32 " entries in %" PRIu64 " bytes",
                summary.files, summary.folders, summary.bytesIn, summary.kept, summary.replaced,
                summary.files + summary.folders + summary.kept, summary.bytesOut);
  } else {
    unsigned ratio = summary.bytesIn == 0
                         ? 0
                         : static_cast<unsigned>(summary.bytesOut * 100 / summary.bytesIn);
    PrintText(stdout, "%" PRIu32 " files, %" PRIu32 " folders, %" PRIu64 " bytes in, %" PRIu64
                " bytes out, ratio %u%%",
                summary.files, summary.folders, summary.bytesIn, summary.bytesOut, ratio);
  }
  if (summary.volumes > 1) PrintText(stdout, ", %" PRIu32 " volumes", summary.volumes);
  PrintText(stdout, "\n");
  return code;
}
