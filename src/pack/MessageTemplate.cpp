/*
 * Writes the text file a translator edits: a line for each built-in string and each distinct
 * dialog text of a module, keyed by a CRC of the English original. MakeMessageTemplate reads the
 * module's resources, has DialogTexts pull the texts out of each named dialog's binary template,
 * and passes them to MessageBlockLine, which makes the key and quotes the value. Parsing is
 * bounded by the template's size, and a dialog that cannot be read fails the whole run, leaving
 * the caller's text untouched.
 */
#include "pack/MessageTemplate.h"

#include <cstdio>

#include "host/Messages.h"
#include "pack/ImageBytes.h"
#include "pack/ModuleBranding.h"
#include "pack/ResourceTree.h"
#include "platform/Crc32.h"

namespace {

constexpr uint32_t kSetFont = 0x40;  // DS_SETFONT: the template names its font

const char kHead[] =
    "; A message block for the self-extracting module: its texts in another language.\r\n"
    "; Each entry is one line KEY=\"text\". KEY is the CRC-32 (eight lowercase hexadecimal digits) of\r\n"
    "; the kind (s for a message, $ for a dialog's text), the dialog's name and the English text, so an\r\n"
    "; entry replaces only the text it was made for: change the text between the quotes, never the key.\r\n"
    "; Escapes: \\n a line break, \\t a tab, \\\" a quote, \\\\ a backslash; at most 255 characters.\r\n"
    "; \"&\" puts the line under the next letter (the key that presses the button with Alt).\r\n"
    "; %s and %d stand for a file name or a number: keep them, in the same order.\r\n"
    "; Every other line, such as these, is ignored. An entry left as it is shows the English text.\r\n"
    "; Save the block in the Windows code page of its language (Windows-1252 for German), then:\r\n"
    ";   zeb a -sfx -sfxmsg german.txt setup.exe FILES...\r\n";

// Works character by character, so added backslashes are not escaped again: a"b becomes a\"b. Raw
// quotes or line breaks would otherwise end the value or its one-line entry early.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

// The texts of a plain dialog template: its caption, then each control's text in order.
class DialogTexts {
 public:
  // Keeps only a pointer into the vector, which must stay alive and unchanged until Read returns.
  explicit DialogTexts(const std::vector<uint8_t>& t) : d_(t.data()), size_(t.size()) {}

  // On false, `texts` may already hold the part read so far, so the caller must discard it.
  bool Read(std::vector<std::string>* texts) {
    if (Field16(d_, size_, 0) == 1 && Field16(d_, size_, 2) == 0xFFFF) return false;  // extended: not ours
    const uint32_t style = Field32(d_, size_, 0);
    const size_t count = Field16(d_, size_, 8);
    // The fixed part is 18 bytes: style and extended style (4 each), the control count (2) and
    // four 16-bit coordinates (8).
    at_ = 18;
    if (!SkipNameOrNumber() || !SkipNameOrNumber()) return false;  // menu, class
    std::string caption;
    if (!Text(&caption)) return false;
    texts->push_back(caption);
    if ((style & kSetFont) != 0) {
      // Steps over the 16-bit point size that stands before the font name.
      at_ += 2;
      std::string font;
      if (!Text(&font)) return false;
    }
    for (size_t i = 0; i < count; ++i) {
      // Each control starts on a 4-byte boundary and has its own 18 fixed bytes: from offset 50
      // the header starts at 52 and the class field at 70.
      at_ = AlignUp(static_cast<uint32_t>(at_), 4) + 18;
      std::string text;
      if (!SkipNameOrNumber()) return false;  // class
      if (Field16(d_, size_, at_) == 0xFFFF) {
        at_ += 4;  // a resource number (an icon's), no text
      } else if (!Text(&text)) {
        return false;
      }
      // Controls without text add an empty string, which MakeMessageTemplate passes over.
      texts->push_back(text);
      at_ += 2 + Field16(d_, size_, at_);  // creation data
      // Field16 gives 0 beyond the end, so a template cut off before this length word is caught
      // here, by the 2 added to at_.
      if (at_ > size_) return false;
    }
    return true;
  }

 private:
  // The field is either 0xFFFF and a 16-bit number, 4 bytes in all, or a text; an absent menu is
  // an empty text and takes just 2 bytes.
  bool SkipNameOrNumber() {
    if (Field16(d_, size_, at_) == 0xFFFF) {
      at_ += 4;
      return at_ <= size_;
    }
    std::string ignored;
    return Text(&ignored);
  }

  // A zero-terminated UTF-16 text, as the module's 8-bit window text reads it (these templates
  // hold ASCII; other characters keep their low byte).
  bool Text(std::string* text) {
    for (;;) {
      if (at_ + 2 > size_) return false;
      const uint32_t c = Field16(d_, size_, at_);
      at_ += 2;
      if (c == 0) return true;
      *text += static_cast<char>(c < 0x100 ? c : '?');
    }
  }

  const uint8_t* d_;
  size_t size_;
  size_t at_ = 0;
};

std::string Name(const std::u16string& name) { return std::string(name.begin(), name.end()); }

}  // namespace

// The key covers kind, section and English text run together, so "Close" as a message hashes
// "sClose" and in a dialog named X "$XClose". The replacement stays out of the key, so a
// translation does not change it. InitCrc32Table must have run before.
std::string MessageBlockLine(char kind, const std::string& section, const std::string& text,
                             const std::string& replacement) {
  const std::string keyed = std::string(1, kind) + section + text;
  const uint32_t key = ~Crc32(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(keyed.data()), keyed.size());
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", key);
  return std::string(hex) + "=\"" + Escaped(replacement) + "\"\r\n";
}

bool MakeMessageTemplate(const std::vector<uint8_t>& module, std::string* text, std::string* error) {
  ResourceTree tree;
  if (!ReadModuleResources(module, &tree, error)) return false;
  InitCrc32Table();
  std::string out = kHead;
  out += "\r\n; ---- Messages of the installation and its log\r\n";
  // The list of built-in strings ends at the first negative number.
  for (size_t i = 0; BuiltInStringNumber(i) >= 0; ++i) {
    const int number = BuiltInStringNumber(i);
    const std::string english = BuiltInString(number);
    out += "; " + std::to_string(number) + ": " + Escaped(english) + "\r\n";
    out += MessageBlockLine('s', "", english, english);
  }
  for (const ResourceType& type : tree.types) {
    if (!type.key.name.empty() || type.key.id != kResourceDialog) continue;
    for (const ResourceEntry& dialog : type.entries) {
      // Dialogs known only by number have no name to build a key from, and the one named RTL gets
      // no section.
      if (dialog.key.name.empty() || dialog.languages.empty() || Name(dialog.key.name) == "RTL") continue;
      const std::string name = Name(dialog.key.name);
      std::vector<std::string> texts;
      if (!DialogTexts(dialog.languages[0].data).Read(&texts)) {
        *error = "the module's dialog " + name + " cannot be read";
        return false;
      }
      out += "\r\n; ---- Dialog " + name + "\r\n";
      out += "; its size in per cent of the original, width*height (120*110: 20 % wider, 10 % higher)\r\n";
      // The size entry is keyed with an empty text; it cannot clash with a text of the same
      // dialog, since empty ones are skipped below.
      out += MessageBlockLine('$', name, "", "100*100");
      // Two controls that both say "Cancel" would give the same key twice, so only the first is
      // written and its translation serves both.
      std::vector<std::string> done;
      for (size_t k = 0; k < texts.size(); ++k) {
        const std::string& english = texts[k];
        if (english.empty()) continue;
        bool seen = false;
        for (const std::string& d : done) seen = seen || d == english;
        if (seen) continue;  // one key for each text of a dialog
        done.push_back(english);
        // Index 0 is the caption because Read stores it before the controls, even when it is
        // empty.
        out += std::string("; ") + (k == 0 ? "caption: " : "") + Escaped(english) + "\r\n";
        out += MessageBlockLine('$', name, english, english);
      }
    }
  }
  out += "\r\n; ---- The direction of every dialog: RTL lays them out right to left\r\n";
  out += MessageBlockLine('$', "LTR", "LTR", "LTR");
  *text = out;
  return true;
}
