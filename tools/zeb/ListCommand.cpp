// zeb l: lists the entries of an archive or of a module that carries one, as a table or as JSON.
// A volume set is listed whole from the volume given: the listing follows it with the same
// switch as the extraction, so it finds (or asks for) the same volumes.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ArchiveInput.h"
#include "CommandLine.h"
#include "Commands.h"
#include "ConsoleApp.h"
#include "ConsoleText.h"
#include "OutputText.h"
#include "archive/Archive.h"
#include "archive/EntryReader.h"
#include "host/ErrorReporter.h"
#include "extract/RunPasswords.h"
#include "platform/Strings.h"
#include "host/Messages.h"

namespace {

struct ListedEntry {
  std::string nameUtf8;
  uint64_t size;
  uint64_t packed;
  uint32_t crc;
  TimeRecord mtime;
  uint32_t attributes;
  uint8_t method;
  uint8_t version;
  uint8_t host;
  uint16_t flags;
  bool dir;
  size_t volume;  // index into the listed volumes
};

struct ListedVolume {
  std::string nameUtf8;
  uint16_t mainFlags;
};

// What the header line shows: taken from the volume given, before the walk moves the archive on.
struct ArchiveSummary {
  std::string nameUtf8;
  bool isVolume;
  bool isSolid;
  bool headersEncrypted;
  bool hasComment;
};

// The volume switch logs "Extracting from %s"; the listing shows its own volume lines instead,
// so plain log lines are dropped while errors still reach stderr.
class ListingApp : public ConsoleApp {
 public:
  void AppendLogLine(const char* text, bool isError) override {
    if (isError) ConsoleApp::AppendLogLine(text, isError);
  }
};

ListedEntry TakeEntry(const Archive& archive, size_t volume) {
  const FileHeader& h = archive.FileBlock();
  ListedEntry e;
  char ansi[kNameSize];
  OemToAnsi(h.name, ansi);
  e.nameUtf8 = h.wideName[0] != 0 ? WideToUtf8(h.wideName) : AnsiToUtf8(ansi);
  e.size = h.totalUnpackedSize;
  e.packed = h.totalPackedSize;
  e.crc = h.dataCrc;
  e.mtime = h.mtime;
  e.attributes = h.attributes;
  e.method = h.method;
  e.version = h.unpackVersion;
  e.host = h.hostSystem;
  e.flags = h.flags;
  e.dir = archive.IsDirectoryEntry();
  e.volume = volume;
  return e;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

const char* Bool(bool value) { return value ? "true" : "false"; }

void PrintJson(const ArchiveSummary& archive, const std::vector<ListedVolume>& volumes,
               const std::vector<ListedEntry>& entries) {
  PrintText(stdout, "{\"archive\": {\"volume\": %s, \"solid\": %s, \"encryptedHeaders\": %s, \"hasComment\": %s},\n",
              Bool(archive.isVolume), Bool(archive.isSolid), Bool(archive.headersEncrypted),
              Bool(archive.hasComment));
  PrintText(stdout, " \"volumes\": [");
  for (size_t i = 0; i < volumes.size(); ++i) {
    const ListedVolume& v = volumes[i];
    // The entries come in volume order: each volume says how many of them it holds.
    size_t held = 0;
    for (const ListedEntry& e : entries) held += e.volume == i ? 1 : 0;
    PrintText(stdout, "%s\n  {\"name\": %s, \"first\": %s, \"newNaming\": %s, \"entries\": %u}", i == 0 ? "" : ",",
                JsonString(DisplayPath(v.nameUtf8)).c_str(), Bool(v.mainFlags & kMainFirstVolume),
                Bool(v.mainFlags & kMainNewNumbering), static_cast<unsigned>(held));
  }
  PrintText(stdout, "%s],\n", volumes.empty() ? "" : "\n ");
  PrintText(stdout, " \"entries\": [");
  for (size_t i = 0; i < entries.size(); ++i) {
    const ListedEntry& e = entries[i];
    const TimeRecord& t = e.mtime;
    PrintText(stdout, "%s\n  {\"name\": %s, \"size\": %" PRIu64 ", \"packed\": %" PRIu64
                ", \"crc\": \"%08x\", \"mtime\": \"%04u-%02u-%02uT%02u:%02u:%02u.%07u\", "
                "\"attributes\": %u, \"method\": %u, \"version\": %u, \"host\": %u, \"dir\": %s, "
                "\"encrypted\": %s, \"solid\": %s, \"splitBefore\": %s, \"splitAfter\": %s, "
                "\"versioned\": %s}",
                i == 0 ? "" : ",", JsonString(DisplayPath(e.nameUtf8)).c_str(), e.size, e.packed, e.crc, t.year,
                t.month, t.day, t.hour, t.minute, t.second, t.remainder, e.attributes, e.method,
                e.version, e.host, Bool(e.dir), Bool(e.flags & kFileEncrypted),
                Bool(e.flags & kFileSolid), Bool(e.flags & kFileSplitBefore),
                Bool(e.flags & kFileSplitAfter), Bool(e.flags & kFileVersioned));
  }
  PrintText(stdout, "%s]}\n", entries.empty() ? "" : "\n ");
}

// A Unix mode as `ls -l` shows it: the type, then read, write and execute for owner, group and
// others, with set-id and sticky bits in the execute places.
std::string UnixModeText(uint32_t mode) {
  char type = '?';
  switch (mode & 0170000) {
    case 0100000: type = '-'; break;
    case 0040000: type = 'd'; break;
    case 0120000: type = 'l'; break;
    case 0020000: type = 'c'; break;
    case 0060000: type = 'b'; break;
    case 0010000: type = 'p'; break;
    case 0140000: type = 's'; break;
    default: break;
  }
  std::string text(1, type);
  const uint32_t special[3] = {04000, 02000, 01000};
  for (int who = 0; who < 3; ++who) {
    const uint32_t bits = mode >> (6 - 3 * who);
    text += (bits & 4) ? 'r' : '-';
    text += (bits & 2) ? 'w' : '-';
    const bool execute = (bits & 1) != 0;
    if (mode & special[who]) {
      const char mark = who == 2 ? 't' : 's';
      text += execute ? mark : static_cast<char>(mark - 'a' + 'A');
    } else {
      text += execute ? 'x' : '-';
    }
  }
  return text;
}

std::string AttributeText(const ListedEntry& e) {
  char text[16];
  if (e.host == kHostUnix) return UnixModeText(e.attributes);
  if (e.host <= 2) {
    std::snprintf(text, sizeof text, "%c%c%c%c%c", (e.attributes & 0x10) ? 'D' : '.',
                  (e.attributes & 0x01) ? 'R' : '.', (e.attributes & 0x02) ? 'H' : '.',
                  (e.attributes & 0x04) ? 'S' : '.', (e.attributes & 0x20) ? 'A' : '.');
  } else {
    std::snprintf(text, sizeof text, "%08X", e.attributes);
  }
  return text;
}

std::string VolumeFlagsText(uint16_t mainFlags) {
  std::string text;
  if (mainFlags & kMainFirstVolume) text += " (first)";
  if (mainFlags & kMainNewNumbering) text += " (new naming)";
  return text;
}

void PrintTable(const ArchiveSummary& archive, const std::vector<ListedVolume>& volumes,
                const std::vector<ListedEntry>& entries) {
  PrintText(stdout, "Archive: %s%s%s%s%s\n\n", EscapeControls(DisplayPath(archive.nameUtf8)).c_str(),
              archive.isVolume ? " (volume)" : "", archive.isSolid ? " (solid)" : "",
              archive.headersEncrypted ? " (encrypted headers)" : "", archive.hasComment ? " (comment)" : "");
  PrintText(stdout, "%-10s %14s %14s  %-19s  %-8s  %-5s  %s\n", "Attrib", "Size", "Packed", "Modified",
              "CRC32", "Flags", "Name");
  uint64_t totalSize = 0;
  uint64_t totalPacked = 0;
  unsigned files = 0;
  unsigned folders = 0;
  size_t shownVolume = 0;
  for (size_t i = 0; i < entries.size() || shownVolume < volumes.size(); ++i) {
    // A line for each volume of a set before its entries (also for volumes without any).
    const size_t upTo = i < entries.size() ? entries[i].volume : volumes.size() - 1;
    while (archive.isVolume && shownVolume <= upTo && shownVolume < volumes.size()) {
      const ListedVolume& v = volumes[shownVolume];
      PrintText(stdout, "Volume %u: %s%s\n", static_cast<unsigned>(shownVolume + 1), EscapeControls(DisplayPath(v.nameUtf8)).c_str(),
                  VolumeFlagsText(v.mainFlags).c_str());
      ++shownVolume;
    }
    if (!archive.isVolume) shownVolume = volumes.size();
    if (i >= entries.size()) break;
    const ListedEntry& e = entries[i];
    const TimeRecord& t = e.mtime;
    // Markers: folder, encrypted, solid, split before, split after.
    char markers[6] = {e.dir ? 'd' : '-', (e.flags & kFileEncrypted) ? '*' : '-',
                       (e.flags & kFileSolid) ? 's' : '-', (e.flags & kFileSplitBefore) ? '<' : '-',
                       (e.flags & kFileSplitAfter) ? '>' : '-', 0};
    PrintText(stdout, "%-10s %14" PRIu64 " %14" PRIu64 "  %04u-%02u-%02u %02u:%02u:%02u  %08X  %s  %s\n",
                AttributeText(e).c_str(), e.size, e.packed, t.year, t.month, t.day, t.hour, t.minute,
                t.second, e.crc, markers, EscapeControls(DisplayPath(e.nameUtf8)).c_str());
    totalPacked += e.packed;
    // A continuation part is the same file again: its size and its count came with the first.
    if (e.flags & kFileSplitBefore) continue;
    totalSize += e.size;
    if (e.dir) {
      ++folders;
    } else {
      ++files;
    }
  }
  PrintText(stdout, "%-10s %14" PRIu64 " %14" PRIu64 "  %u files, %u folders\n", "", totalSize, totalPacked,
              files, folders);
}

// Lists one archive (from the volume given); false when nothing could be listed.
bool ListArchive(const ConsoleApp& app, const char* path, Password& password, bool json, bool* printed) {
  const size_t missingBefore = app.MissingVolumes().size();
  RunPasswords passwords(password);
  Archive archive(&passwords);
  if (!archive.Open(path)) {
    if (Errors().Failure() != kExitSuccess) return false;
    // A file that opened and was closed again was no archive; one that never opened is an open
    // failure, already reported.
    Errors().RecordCode(archive.CloseCount() != 0 ? kExitWarning : kExitOpen);
    return false;
  }
  // Encrypted names that fail their check close the archive: there is nothing to show, not
  // even a heading.
  if (!archive.IsOpen()) return false;

  const ArchiveSummary summary{AnsiToUtf8(archive.Name()), archive.IsVolume(), archive.IsSolid(),
                               archive.HeadersEncrypted(), archive.HasComment()};
  std::vector<ListedVolume> volumes{{AnsiToUtf8(archive.Name()), archive.MainFlags()}};
  std::vector<ListedEntry> entries;
  // Entries are not read here: the walk follows a file split after into the next volume.
  EntryReader reader(archive);
  bool endSeen = false;
  for (;;) {
    const size_t size = reader.Next();
    if (reader.Switched()) volumes.push_back({AnsiToUtf8(archive.Name()), archive.MainFlags()});
    endSeen = size != 0 && archive.BlockType() == kBlockEnd;
    if (size == 0 || endSeen) break;
    if (archive.BlockType() == kBlockFile) entries.push_back(TakeEntry(archive, volumes.size() - 1));
    archive.SkipToNextBlock();
  }
  // A listing that failed on its way is not shown as if it were the archive's.
  if (Errors().Failure() != kExitSuccess) return false;
  if (entries.empty() && archive.BrokenHeader()) return false;
  if (json) {
    PrintText(stdout, "%s", *printed ? ",\n" : "");
    PrintJson(summary, volumes, entries);
  } else {
    PrintText(stdout, "%s", *printed ? "\n" : "");
    PrintTable(summary, volumes, entries);
  }
  *printed = true;
  // A set that stops at a missing volume is told as such, after the listing.
  if (!endSeen && app.MissingVolumes().size() == missingBefore) PrintNoEndWarning();
  return true;
}

}  // namespace

int ListCommand(int argc, char** argv) {
  bool json = false;
  Password password;
  CommandLine line(argc, argv);
  while (char* option = line.NextSwitch()) {
    SwitchResult result = TakePasswordSwitch(line, option, password);
    if (result == SwitchResult::Taken) continue;
    if (result == SwitchResult::NotMine && std::strcmp(option, "-j") == 0) {
      json = true;
      continue;
    }
    if (result == SwitchResult::NotMine) PrintText(stderr, "zeb: unknown switch %s\n", option);
    return UsageError("l");
  }
  if (line.Operands().empty()) return UsageError("l");
  std::vector<std::string> starts;
  int code = kExitSuccess;
  if (!ResolveArchives(line.Operands(), &starts, &code)) return code;

  ListingApp app;
  // Several archives in JSON make one array, so that the output stays one document.
  const bool array = json && starts.size() > 1;
  if (array) PrintText(stdout, "[\n");
  bool printed = false;
  for (const std::string& start : starts) {
    ListArchive(app, start.c_str(), password, json, &printed);
    if (Errors().Failure() != kExitSuccess) Errors().FailAndExit(Errors().Failure());
  }
  if (array) PrintText(stdout, "]\n");
  for (const std::string& volume : app.MissingVolumes()) {
    PrintText(stderr,
                 "zeb: %s is missing: its entries and those after it are not listed; put the volume "
                 "beside the others\n",
                 volume.c_str());
    Errors().RecordCode(kExitOpen);
  }
  return Errors().exitCode;
}
