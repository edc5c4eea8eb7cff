#include "pack/ScriptCheck.h"

#include <algorithm>
#include <cstring>

#include "sfx/Script.h"
#include "sfx/ScriptSyntax.h"

namespace {

// Suggestions go no further than this many edits (a letter added, dropped, changed or two
// neighbours swapped).
constexpr size_t kNearestCommandEdits = 2;

const char kShortcutForm[] = "kind, source, folder, description, name, icon";

int CommandCount() {
  int count = 0;
  while (ScriptCommandName(count) != nullptr) ++count;
  return count;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trimmed(const std::string& text) {
  size_t start = 0, end = text.size();
  while (start < end && IsBlank(text[start])) ++start;
  while (end > start && IsBlank(text[end - 1])) --end;
  return text.substr(start, end - start);
}

// Edits between two names without regard to case (optimal string alignment distance).
size_t Edits(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
      size_t best = std::min(std::min(d[i - 1][j] + 1, d[i][j - 1] + 1), d[i - 1][j - 1] + cost);
      if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1])) {
        best = std::min(best, d[i - 2][j - 2] + 1);
      }
      d[i][j] = best;
    }
  }
  return d[a.size()][b.size()];
}

// The known command nearest to `name`, or null when none is close.
const char* NearestCommand(const std::string& name) {
  const char* nearest = nullptr;
  size_t best = kNearestCommandEdits + 1;
  for (int i = 0; ScriptCommandName(i) != nullptr; ++i) {
    size_t edits = Edits(name, ScriptCommandName(i));
    if (edits < best && edits < std::strlen(ScriptCommandName(i))) {
      best = edits;
      nearest = ScriptCommandName(i);
    }
  }
  return nearest;
}

std::string CommandList() {
  std::string list;
  for (int i = 0; i < CommandCount(); ++i) {
    if (i > 0) list += ", ";
    list += ScriptCommandName(i);
  }
  return list;
}

int Command(const std::string& name) { return FindScriptCommand(name.c_str()); }

bool Is(int command, const char* name) {
  return command >= 0 && std::strcmp(ScriptCommandName(command), name) == 0;
}

// The bytes of the line at `p`, up to its line end, however long.
size_t LineLength(const char* p) {
  size_t n = 0;
  while (p[n] != 0 && p[n] != '\r' && p[n] != '\n') ++n;
  return n;
}

class Checker {
 public:
  Checker(std::string text, StoredEncoding stored)
      : text_(std::move(text)), utf8_(IsValidUtf8(text_)), ansi_(stored == StoredEncoding::kAnsi) {
    // The module drops a UTF-8 byte-order mark, and the maker does not store it.
    if (utf8_ && text_.compare(0, 3, "\xEF\xBB\xBF") == 0) text_.erase(0, 3);
  }

  std::vector<ScriptWarning> Run() {
    std::vector<char> raw(kScriptLineSize);
    const char* p = text_.c_str();
    const char* next;
    while ((next = ReadScriptLine(p, raw.data(), nullptr, nullptr)) != nullptr) {
      ++line_;
      const size_t length = LineLength(p);
      if (length >= kScriptLineSize) {
        Warn(line_, "the line is " + std::to_string(length) + " bytes long: the module reads only its first " +
                        std::to_string(kScriptLineSize - 1));
      }
      CheckCharacters(std::string(p, length));
      std::string lineText(raw.data());
      if (inBlock_) {
        BlockLine(lineText);
      } else {
        CommandLine(lineText);
      }
      p = next;
    }
    if (inBlock_) {
      Warn(blockLine_, "the " + blockCommand_ + " block is never closed: it takes every line to the end "
                       "of the script; end it with a line that starts with \"}\"");
    }
    if (otherAnsiLines_ > 0) {
      warnings_[ansiWarning_].text += " (and on " + std::to_string(otherAnsiLines_) + " more line" +
                                      (otherAnsiLines_ > 1 ? "s" : "") + ")";
    }
    return std::move(warnings_);
  }

 private:
  void Warn(int line, std::string text) { warnings_.push_back({line, std::move(text)}); }

  // A quoted piece of the script as UTF-8, whatever the script's own encoding.
  std::string Quote(const std::string& bytes) const {
    return "\"" + (utf8_ ? bytes : Cp1252ToUtf8(bytes)) + "\"";
  }

  // UTF-8 and UTF-16 scripts read the same everywhere. Any other 8-bit script is read in the ANSI
  // code page of the machine that runs the installer, so its characters beyond ASCII come out as
  // written only where that page is the one the script was saved in.
  void CheckCharacters(const std::string& line) {
    if (!ansi_ && utf8_) return;
    size_t at = 0;
    while (at < line.size() && static_cast<unsigned char>(line[at]) < 0x80) ++at;
    if (at == line.size()) return;
    if (ansiWarning_ != kNone) {
      ++otherAnsiLines_;
      return;
    }
    // The word around the first such character, as this machine's reading shows it.
    size_t start = at, end = at;
    while (start > 0 && !IsBlank(line[start - 1])) --start;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    const std::string word = line.substr(start, end - start);
    ansiWarning_ = warnings_.size();
    Warn(line_, "the script is no UTF-8: text such as " + Quote(word) + " is read in the Windows "
                    "code page of each machine the installer runs on, and shows as written only "
                    "where that is the page it was saved in (Windows-1252 for Western European "
                    "languages); save the script as UTF-8, which the maker stores as UTF-16");
  }

  void CommandLine(const std::string& line) {
    const size_t equals = line.find('=');
    const bool assigned = equals != std::string::npos;
    const std::string name = assigned ? line.substr(0, equals) : line;
    const std::string value = assigned ? line.substr(equals + 1) : std::string();
    const int command = Command(name);
    if (command >= 0) {
      CheckValue(command, name, value);
      if ((Is(command, "Text") && !assigned) || Is(command, "License")) OpenBlock(ScriptCommandName(command));
      return;
    }
    const std::string trimmed = Trimmed(name);
    if (trimmed.empty()) {
      if (assigned) Warn(line_, "a line that starts with \"=\" names no command: the module ignores it");
      return;
    }
    if (Command(trimmed) >= 0) {
      Warn(line_, std::string(assigned ? "blanks around \"=\"" : "blanks around the command") +
                      ": the module reads the name " + Quote(name) + " and ignores the line; write " +
                      Quote(trimmed + (assigned ? "=" + Trimmed(value) : "")));
      return;
    }
    const size_t blank = trimmed.find_first_of(" \t");
    if (blank != std::string::npos && Command(trimmed.substr(0, blank)) >= 0) {
      Warn(line_, "the module reads all of " + Quote(trimmed) + " as the command's name and ignores the line" +
                      (trimmed.find('{') != std::string::npos ? "; put \"{\" on a line of its own" : ""));
      return;
    }
    if (!assigned && blank != std::string::npos) return;  // free text, which the module passes over
    const char* nearest = NearestCommand(trimmed);
    if (nearest != nullptr) {
      Warn(line_, "unknown command " + Quote(trimmed) + " (did you mean \"" + nearest + "\"?): the module ignores the line");
    } else if (assigned) {
      Warn(line_, "unknown command " + Quote(trimmed) + ": the module ignores the line (it knows " + CommandList() + ")");
    }
  }

  void CheckValue(int command, const std::string& name, const std::string& value) {
    if (!value.empty() && IsBlank(value[0]) && !Is(command, "Text")) {
      Warn(line_, "the value of " + name + " starts with a blank, which the module keeps as part of it; write " +
                      Quote(name + "=" + Trimmed(value)));
    }
    const bool needsValue = Is(command, "Path") || Is(command, "Setup") || Is(command, "Presetup") ||
                            Is(command, "Delete");
    if (needsValue && Trimmed(value).empty()) {
      Warn(line_, name + (Is(command, "Path") ? " has no folder: the destination becomes the program-files folder itself"
                                              : " has no value: write " + name + "=..."));
    }
    if (Is(command, "Overwrite") && !value.empty() && std::strchr("012", value[0]) == nullptr) {
      Warn(line_, "Overwrite=" + value + " changes nothing: the module takes 0 (ask), 1 (replace) or 2 (skip)");
    }
    if (Is(command, "Shortcut")) CheckShortcut(value);
  }

  void CheckShortcut(const std::string& value) {
    std::vector<std::string> fields;
    std::vector<char> parameter(kScriptLineSize);
    const char* p = value.c_str();
    while ((p = SplitParameter(p, parameter.data())) != nullptr) fields.push_back(parameter.data());
    if (fields.size() < 2 || fields[1].empty()) {
      Warn(line_, "Shortcut needs at least a kind and a source: Shortcut=" + std::string(kShortcutForm));
      return;
    }
    const char kind = fields[0].empty() ? 0 : fields[0][0];
    if (kind == 0 || std::strchr("DPSTdpst", kind) == nullptr) {
      Warn(line_, "Shortcut kind " + Quote(fields[0]) + " is none of D (desktop), P (programs menu), "
                  "S (start menu), T (startup): the module puts the link on the desktop");
    }
    if (fields.size() > 6) {
      Warn(line_, "Shortcut has " + std::to_string(fields.size()) + " fields: the module ignores those after "
                  "the sixth (" + kShortcutForm + "); quote a field that holds a comma");
    }
  }

  void OpenBlock(const char* command) {
    inBlock_ = true;
    blockCommand_ = command;
    blockLine_ = line_;
    blockBytes_ = 0;
    blockEmptyFirst_ = false;
  }

  // A line of a Text or License block, followed as ReadTextBlock gathers it.
  void BlockLine(const std::string& line) {
    if (line[0] == '}') {
      inBlock_ = false;
      return;
    }
    if (line[0] == '{') {
      if (blockBytes_ == 0) return;
      if (blockEmptyFirst_) {
        Warn(line_, "this \"{\" is part of the " + blockCommand_ + " text: the empty line before it already "
                    "started the block");
      }
    }
    if (blockBytes_ == 0 && Trimmed(line).empty()) blockEmptyFirst_ = true;
    const size_t before = blockBytes_;
    blockBytes_ += Trimmed(line).size() + 2;
    if (before < kTextBlockSize && blockBytes_ >= kTextBlockSize) {
      Warn(line_, "the " + blockCommand_ + " block is longer than " + std::to_string(kTextBlockSize - 1) +
                      " bytes here: the module cuts it");
    }
    const size_t equals = line.find('=');
    const std::string name = equals != std::string::npos ? line.substr(0, equals) : line;
    const int command = Command(name);
    if (command >= 0) {
      Warn(line_, "inside the " + blockCommand_ + " block (line " + std::to_string(blockLine_) +
                      "), the module also runs this line as the command " + ScriptCommandName(command) +
                      "; reword it or move it out of the block");
    }
  }

  static constexpr size_t kNone = static_cast<size_t>(-1);

  std::string text_;
  bool utf8_;  // the text is valid UTF-8: shown as it is
  bool ansi_;  // the text was stored in an 8-bit code page (and has been read in this machine's)
  int line_ = 0;
  std::vector<ScriptWarning> warnings_;
  bool inBlock_ = false;
  std::string blockCommand_;
  int blockLine_ = 0;
  size_t blockBytes_ = 0;
  bool blockEmptyFirst_ = false;
  size_t ansiWarning_ = kNone;
  int otherAnsiLines_ = 0;
};

// Windows-1252 from 0x80 to 0x9F; 0 where the code page defines no character.
const uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

void PutUtf8(uint32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string Cp1252ToUtf8(const std::string& bytes) {
  std::string out;
  for (unsigned char b : bytes) {
    uint32_t c = b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b;
    PutUtf8(c == 0 && b != 0 ? '?' : c, out);
  }
  return out;
}

bool IsValidUtf8(const std::string& bytes) { return IsValidUtf8(bytes.data(), bytes.size()); }

std::vector<ScriptWarning> CheckScript(const char* text, size_t length) {
  return CheckScript(text, length, StoredEncodingOf(text, length));
}

std::vector<ScriptWarning> CheckScript(const char* text, size_t length, StoredEncoding stored) {
  size_t end = 0;
  while (end < length && text[end] != 0) ++end;
  Checker checker(std::string(text, end), stored);
  std::vector<ScriptWarning> warnings = checker.Run();
  if (end < length) {
    int line = 1;
    for (size_t i = 0; i < end; ++i) {
      if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= end || text[i + 1] != '\n'))) ++line;
    }
    warnings.push_back({line, "the script holds a zero byte here: the module reads nothing after it"});
  }
  std::stable_sort(warnings.begin(), warnings.end(),
                   [](const ScriptWarning& a, const ScriptWarning& b) { return a.line < b.line; });
  return warnings;
}
