// zeb l: lists the entries of an archive or of a module that carries one, as a table or as JSON.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Commands.h"
#include "ConsoleApp.h"
#include "OutputText.h"
#include "archive/Archive.h"
#include "extract/ErrorReporter.h"
#include "extract/ExtractOptions.h"
#include "platform/Strings.h"
#include "sfx/Messages.h"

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
};

ListedEntry TakeEntry(const Archive& archive) {
  const FileHeader& h = archive.fileHeader;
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
  return e;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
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

void PrintJson(const Archive& archive, const std::vector<ListedEntry>& entries) {
  std::printf("{\"archive\": {\"volume\": %s, \"solid\": %s, \"encryptedHeaders\": %s, \"hasComment\": %s},\n",
              Bool(archive.isVolume), Bool(archive.isSolid), Bool(archive.headersEncrypted),
              Bool(archive.hasComment));
  std::printf(" \"entries\": [");
  for (size_t i = 0; i < entries.size(); ++i) {
    const ListedEntry& e = entries[i];
    const TimeRecord& t = e.mtime;
    std::printf("%s\n  {\"name\": %s, \"size\": %" PRIu64 ", \"packed\": %" PRIu64
                ", \"crc\": \"%08x\", \"mtime\": \"%04u-%02u-%02uT%02u:%02u:%02u.%07u\", "
                "\"attributes\": %u, \"method\": %u, \"version\": %u, \"host\": %u, \"dir\": %s, "
                "\"encrypted\": %s, \"solid\": %s, \"splitBefore\": %s, \"splitAfter\": %s, "
                "\"versioned\": %s}",
                i == 0 ? "" : ",", JsonString(e.nameUtf8).c_str(), e.size, e.packed, e.crc, t.year,
                t.month, t.day, t.hour, t.minute, t.second, t.remainder, e.attributes, e.method,
                e.version, e.host, Bool(e.dir), Bool(e.flags & kFileEncrypted),
                Bool(e.flags & kFileSolid), Bool(e.flags & kFileSplitBefore),
                Bool(e.flags & kFileSplitAfter), Bool(e.flags & kFileVersioned));
  }
  std::printf("%s]}\n", entries.empty() ? "" : "\n ");
}

std::string AttributeText(const ListedEntry& e) {
  char text[16];
  if (e.host <= 2) {
    std::snprintf(text, sizeof text, "%c%c%c%c%c", (e.attributes & 0x10) ? 'D' : '.',
                  (e.attributes & 0x01) ? 'R' : '.', (e.attributes & 0x02) ? 'H' : '.',
                  (e.attributes & 0x04) ? 'S' : '.', (e.attributes & 0x20) ? 'A' : '.');
  } else {
    std::snprintf(text, sizeof text, "%08X", e.attributes);
  }
  return text;
}

void PrintTable(const Archive& archive, const std::vector<ListedEntry>& entries) {
  std::printf("Archive: %s%s%s%s%s\n\n", AnsiToUtf8(archive.Name()).c_str(),
              archive.isVolume ? " (volume)" : "", archive.isSolid ? " (solid)" : "",
              archive.headersEncrypted ? " (encrypted headers)" : "", archive.hasComment ? " (comment)" : "");
  std::printf("%-8s %14s %14s  %-19s  %-8s  %-5s  %s\n", "Attrib", "Size", "Packed", "Modified",
              "CRC32", "Flags", "Name");
  uint64_t totalSize = 0;
  uint64_t totalPacked = 0;
  unsigned files = 0;
  unsigned folders = 0;
  for (const ListedEntry& e : entries) {
    const TimeRecord& t = e.mtime;
    // Markers: folder, encrypted, solid, split before, split after.
    char markers[6] = {e.dir ? 'd' : '-', (e.flags & kFileEncrypted) ? '*' : '-',
                       (e.flags & kFileSolid) ? 's' : '-', (e.flags & kFileSplitBefore) ? '<' : '-',
                       (e.flags & kFileSplitAfter) ? '>' : '-', 0};
    std::printf("%-8s %14" PRIu64 " %14" PRIu64 "  %04u-%02u-%02u %02u:%02u:%02u  %08X  %s  %s\n",
                AttributeText(e).c_str(), e.size, e.packed, t.year, t.month, t.day, t.hour, t.minute,
                t.second, e.crc, markers, e.nameUtf8.c_str());
    totalSize += e.size;
    totalPacked += e.packed;
    if (e.dir) {
      ++folders;
    } else {
      ++files;
    }
  }
  std::printf("%-8s %14" PRIu64 " %14" PRIu64 "  %u files, %u folders\n", "", totalSize, totalPacked,
              files, folders);
}

}  // namespace

int ListCommand(int argc, char** argv) {
  bool json = false;
  const char* password = nullptr;
  const char* path = nullptr;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "-j") == 0) {
      json = true;
    } else if (std::strcmp(argv[i], "-p") == 0 && i + 1 < argc) {
      password = argv[++i];
    } else if (argv[i][0] == '-' || path != nullptr) {
      return UsageError("l");
    } else {
      path = argv[i];
    }
  }
  if (path == nullptr) return UsageError("l");

  ConsoleApp app;
  ExtractOptions options;
  if (password != nullptr) {
    StrCopyN(options.password, password, sizeof options.password - 1);
    options.password[sizeof options.password - 1] = 0;
    // The process's argument copy should not keep the password for the rest of the run.
    SecureWipe(const_cast<char*>(password), StrLen(password));
  }
  Archive archive(&options);
  if (!archive.Open(path)) {
    // A file that opened and was closed again was no archive; one that never opened is an open
    // failure, already reported.
    Errors().RecordCode(archive.CloseCount() != 0 ? kExitWarning : kExitOpen);
    return Errors().exitCode;
  }

  std::vector<ListedEntry> entries;
  while (archive.ReadBlock() != 0 && archive.lastBlockType != kBlockEnd) {
    if (archive.lastBlockType == kBlockFile) entries.push_back(TakeEntry(archive));
    archive.SkipToNextBlock();
  }
  if (json) {
    PrintJson(archive, entries);
  } else {
    PrintTable(archive, entries);
  }
  return Errors().exitCode;
}
