#include "sfx/Script.h"

#include "platform/Memory.h"
#include "platform/Paths.h"
#include "platform/Strings.h"
#include "sfx/ScriptHost.h"
#include "sfx/ScriptSettings.h"
#include "sfx/ScriptSyntax.h"

namespace {

// The values index kCommands, so both lists must keep the same order; the assertion below checks
// only their length. kNoCommand stays last, as it doubles as the count.
enum Command {
  kDelete,
  kText,
  kTitle,
  kPath,
  kSilent,
  kOverwrite,
  kSetup,
  kTempMode,
  kLicense,
  kPresetup,
  kExtSign,
  kShortcut,
  kSavePath,
  kNoCommand,
};

// Phases run from 0 to 7, so Scan gives 0x80 and all eight fit in the 0xFF of kEveryPhase. A ninth
// phase would need a wider mask.
constexpr unsigned PhaseBit(ScriptPhase phase) { return 1u << static_cast<unsigned>(phase); }
constexpr unsigned kEveryPhase = 0xFFu;

struct CommandEntry {
  const char* name;
  // One bit for each phase in which the command acts; 0 means the name is recognised but does
  // nothing.
  unsigned phases;
};

// Looked up in this order, the first match wins.
const CommandEntry kCommands[] = {
    {"Delete", PhaseBit(ScriptPhase::CleanTarget)},
    {"Text", PhaseBit(ScriptPhase::Intro)},
    {"Title", PhaseBit(ScriptPhase::Intro)},
    {"Path", PhaseBit(ScriptPhase::Intro)},
    {"Silent", kEveryPhase},
    {"Overwrite", kEveryPhase},
    {"Setup", PhaseBit(ScriptPhase::Finish)},
    {"TempMode", PhaseBit(ScriptPhase::Scan) | PhaseBit(ScriptPhase::Prepare)},
    {"License", PhaseBit(ScriptPhase::LicensePage)},
    {"Presetup", PhaseBit(ScriptPhase::PreExtract)},
    {"ExtSign", 0},
    {"Shortcut", PhaseBit(ScriptPhase::PostExtract)},
    {"SavePath", PhaseBit(ScriptPhase::Scan)},
};
static_assert(sizeof kCommands / sizeof kCommands[0] == kNoCommand, "one entry per command");

Command LookUp(const char* name) {
  int index = FindScriptCommand(name);
  return index < 0 ? kNoCommand : static_cast<Command>(index);
}

// Appends to a bounded, terminated text; what does not fit is dropped.
void AppendBounded(char* dst, size_t size, const char* src) {
  // The destination must already be terminated, since its length is measured first.
  size_t used = StrLen(dst);
  while (*src != 0 && used + 1 < size) dst[used++] = *src++;
  dst[used] = 0;
}

// The block after a command line, on the heap: it is too large for the stack beside the line
// buffers.
class TextBlock {
 public:
  explicit TextBlock(const char* position) : text_(static_cast<char*>(Alloc(kTextBlockSize))) {
    if (text_ == nullptr) RaiseOutOfMemory();
    ReadTextBlock(position, text_);
  }
  ~TextBlock() { Free(text_); }
  TextBlock(const TextBlock&) = delete;
  TextBlock& operator=(const TextBlock&) = delete;
  const char* Text() const { return text_; }

 private:
  char* text_;
};

// Each Text line adds to what is there, with a "<br>" between, so running Intro twice would repeat
// the text. A line with an assignment supplies its value; one without takes the block that starts
// at the next line.
void ApplyText(const char* value, bool assigned, const char* nextLine) {
  ScriptText& intro = Settings().introText;
  if (intro.Present()) intro.Append("<br>");
  if (assigned) {
    intro.Append(value);
  } else {
    TextBlock block(nextLine);
    intro.Append(block.Text());
  }
}

// Three forms: ".\Tool" becomes "Tool", a path starting with a backslash or a drive is kept, and a
// plain "Tool" goes under the program-files folder, as in "C:\Program Files\Tool". Without that
// folder the plain name stays relative.
void ApplyPath(ScriptHost& host, const char* value) {
  const char* v = value;
  if (*v == '"') ++v;
  char result[kScriptPathSize] = {};
  if (v[0] == '.' && v[1] == '\\') {
    AppendBounded(result, sizeof result, v + 2);
  } else if (v[0] == '\\' || (v[0] != 0 && v[1] == ':')) {
    AppendBounded(result, sizeof result, v);
  } else {
    char base[kScriptPathSize] = {};
    if (!host.ProgramFilesFolder(base, sizeof base)) base[0] = 0;
    base[sizeof base - 1] = 0;
    if (base[0] != 0) {
      AppendBounded(result, sizeof result, base);
      // LastChar looks at the last whole character, so a trail byte equal to a backslash does not
      // pass for a separator.
      if (*LastChar(base) != '\\') AppendBounded(result, sizeof result, "\\");
    }
    AppendBounded(result, sizeof result, v);
  }
  // The opening quote was skipped above; the closing one is dropped only when it is the very last
  // character.
  char* lastQuote = FindLastCharMb(result, '"');
  if (lastQuote != nullptr && lastQuote[1] == 0) *lastQuote = 0;

  ScriptSettings& settings = Settings();
  // Saved before the registry lookup, which may overwrite result: scriptPath keeps the path the
  // script asked for, while the field shows the remembered one.
  StrCopyN(settings.scriptPath, result, sizeof settings.scriptPath - 1);
  settings.scriptPath[sizeof settings.scriptPath - 1] = 0;
  if (settings.savePath) {
    host.LoadPathFromRegistry(result, sizeof result);
    result[sizeof result - 1] = 0;
  }
  host.SetDestinationText(result);
  host.AddDestinationChoice(settings.scriptPath);
  if (StrEqual(result, settings.scriptPath) != 0) host.AddDestinationChoice(result);
}

void ApplySilent(const char* value) {
  ScriptSettings& settings = Settings();
  if (settings.silentMode == 1) return;  // the command line's switch cannot be undone
  // Only the first character counts: "0" gives 0, "12" gives 1, and an empty or non-digit value
  // gives 2. A 1 set by the script itself also sticks, because of the test above.
  settings.silentMode = IsDigit(value[0]) ? value[0] - '0' : 2;
}

// An empty value means the same as "1", and an unknown one leaves both flags alone. The two flags
// are never set together here.
void ApplyOverwrite(const char* value) {
  ScriptSettings& settings = Settings();
  switch (value[0]) {
    case 0:
    case '1':
      settings.overwriteAll = true;
      settings.skipExisting = false;
      break;
    case '0':
      settings.overwriteAll = false;
      settings.skipExisting = false;
      break;
    case '2':
      settings.overwriteAll = false;
      settings.skipExisting = true;
      break;
    default:
      break;
  }
}

// "\n" becomes a line break and a doubled backslash one backslash; any other backslash stays.
void UnescapeQuestion(char* text) {
  // Rewriting in place works because each step writes no more bytes than it reads, so out never
  // passes p.
  char* out = text;
  const char* p = text;
  while (*p != 0) {
    if (p[0] == '\\' && p[1] == 'n') {
      *out++ = '\n';
      p += 2;
    } else if (p[0] == '\\' && p[1] == '\\') {
      *out++ = '\\';
      p += 2;
    } else {
      // Whole characters are copied, so a trail byte equal to a backslash does not start an
      // escape.
      const char* next = NextChar(p);
      while (p < next) *out++ = *p++;
    }
  }
  *out = 0;
}

// Acts in two phases: Scan only records the mode, and Prepare picks the folder and may ask the
// question.
void ApplyTempMode(ScriptHost& host, ScriptPhase phase, const char* value,
                   char (*parameters)[kScriptLineSize]) {
  ScriptSettings& settings = Settings();
  if (phase == ScriptPhase::Scan) {
    settings.tempMode = true;
    // Raises only the non-silent state; a mode already chosen is kept.
    if (settings.silentMode == 0) settings.silentMode = 2;
    return;
  }
  char folder[kScriptPathSize] = {};
  host.ChooseTempFolderName(folder, sizeof folder);
  folder[sizeof folder - 1] = 0;
  host.SetDestinationText(folder);
  // The folder is set even when no question follows.
  if (value[0] == 0 || settings.silentFromCommandLine) return;

  char question[kScriptLineSize] = {};
  char title[kScriptLineSize] = {};
  // Without a comma, "@" separates the two: "Go on?@Setup" asks "Go on?" under the title "Setup".
  // With a comma, or when no title was found, the split parameters are used instead.
  if (StrFind(value, ',') == nullptr) {
    const char* at = FindCharMb(value, '@');
    size_t questionLength = at != nullptr ? static_cast<size_t>(at - value) : StrLen(value);
    MemCopy(question, value, questionLength);  // both fit: the value is a line of this size
    question[questionLength] = 0;
    if (at != nullptr) StrCopy(title, at + 1);
  }
  if (title[0] == 0) {
    StrCopy(question, parameters[0]);
    StrCopy(title, parameters[1]);
  }
  UnescapeQuestion(question);
  if (!host.AskTempModeQuestion(question, title)) {
    settings.tempDeclined = true;
    host.RequestBreak();
  }
}

void ApplyLicense(ScriptHost& host, const char* value, const char* nextLine) {
  if (value[0] != 0) host.SetLicenseCaption(value);
  TextBlock block(nextLine);
  Settings().licenseText.Assign(block.Text());
}

void ApplyShortcut(ScriptHost& host, char (*parameters)[kScriptLineSize]) {
  // These pointers lead into the line buffers, which the next line overwrites, so they are good
  // only during the call.
  ShortcutParameters shortcut = {parameters[0], parameters[1], parameters[2],
                                 parameters[3], parameters[4], parameters[5]};
  host.CreateShortcut(shortcut);
}

// One line's buffers; on the heap, since a line takes 32 KiB and ExecuteScript runs deep inside
// dialog procedures.
struct LineBuffers {
  char name[kScriptLineSize];
  char value[kScriptLineSize];
  char parameters[kScriptParameters][kScriptLineSize];
};

}  // namespace

const char* ScriptCommandName(int index) {
  return index >= 0 && index < kNoCommand ? kCommands[index].name : nullptr;
}

int FindScriptCommand(const char* name) {
  for (int i = 0; i < kNoCommand; ++i) {
    if (CompareNoCase(name, kCommands[i].name) == 0) return i;
  }
  return -1;
}

void ExecuteScript(ScriptHost& host, const char* text, ScriptPhase phase) {
  if (text == nullptr) return;
  LineBuffers* line = static_cast<LineBuffers*>(Alloc(sizeof(LineBuffers)));
  if (line == nullptr) RaiseOutOfMemory();
  bool assigned = false;
  const char* position = text;
  const char* next;
  // next is the start of the following line, which is where Text and License look for their block.
  while ((next = ReadScriptLine(position, line->name, line->value, &assigned)) != nullptr) {
    const char* parameter = line->value;
    // Splitting happens before the lookup, so the parameters belong to the current line whatever
    // its command is.
    for (int i = 0; i < kScriptParameters; ++i)
      parameter = SplitParameter(parameter, line->parameters[i]);

    Command command = LookUp(line->name);
    // Block lines are not skipped: each is read as a command line too.
    if (command != kNoCommand && (kCommands[command].phases & PhaseBit(phase)) != 0) {
      const char* value = line->value;
      switch (command) {
        case kDelete: host.DeleteByMask(value); break;
        case kText: ApplyText(value, assigned, next); break;
        case kTitle: host.SetTitle(value); break;
        case kPath: ApplyPath(host, value); break;
        case kSilent: ApplySilent(value); break;
        case kOverwrite: ApplyOverwrite(value); break;
        case kSetup: host.RunProgram(value, false); break;
        case kTempMode: ApplyTempMode(host, phase, value, line->parameters); break;
        case kLicense: ApplyLicense(host, value, next); break;
        case kPresetup: host.RunProgram(value, true); break;
        case kShortcut: ApplyShortcut(host, line->parameters); break;
        case kSavePath: Settings().savePath = true; break;
        case kExtSign:
        case kNoCommand: break;
      }
    }
    position = next;
  }
  Free(line);
}
