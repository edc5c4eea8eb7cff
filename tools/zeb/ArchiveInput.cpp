#include "ArchiveInput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "ConsoleText.h"
#include "OutputText.h"
#include "ToolFiles.h"
#include "archive/Archive.h"
#include "archive/VolumeSequence.h"
#include "host/ErrorReporter.h"
#include "platform/FileSystem.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

void PrintCannotOpen(const char* path, const char* reason) {
  PrintText(stderr, "zeb: Cannot open %s: %s\n", EscapeControls(DisplayPath(AnsiToUtf8(path))).c_str(),
               reason);
}

// What `path` is when it is there but is no plain file nor folder: "a FIFO", "a device" or "a
// socket"; null otherwise. `mode` is its stat's, or null when stat failed.
const char* SpecialKind(const char* path, const unsigned* mode) {
  if (mode != nullptr) return SpecialFileKind(*mode);
#ifdef _WIN32
  // The C runtime's stat does not see devices (NUL, CON, COM1) or pipes; the type of a handle
  // does. Opened without any access, nothing is read or written.
  const int units = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
  std::wstring wide(units > 0 ? static_cast<size_t>(units) : 1, L'\0');
  if (units > 0) MultiByteToWideChar(CP_UTF8, 0, path, -1, &wide[0], units);
  HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  const DWORD type = GetFileType(handle);
  CloseHandle(handle);
  if (type == FILE_TYPE_CHAR) return "a device";
  if (type == FILE_TYPE_PIPE) return "a pipe";
#else
  (void)path;
#endif
  return nullptr;
}

// Opening a FIFO waits for a writer, a device may never end, and the archive reader seeks: each
// is refused before anything opens it, with what it is.
bool RefusedAsSpecial(const char* path, const unsigned* mode) {
  const char* kind = SpecialKind(path, mode);
  if (kind == nullptr) return false;
  PrintCannotOpen(path, ("Is " + std::string(kind) + ", not a file").c_str());
  return true;
}

}  // namespace

bool CheckNotSpecial(const char* path) {
  unsigned mode = 0;
  return !RefusedAsSpecial(path, FileMode(path, &mode) ? &mode : nullptr);
}

bool CheckReadable(const char* path) {
  unsigned mode = 0;
  if (!FileMode(path, &mode)) {
    const int error = errno;
    if (RefusedAsSpecial(path, nullptr)) return false;
    PrintCannotOpen(path, std::strerror(error));
    return false;
  }
  if ((mode & S_IFMT) == S_IFDIR) {
    PrintCannotOpen(path, "Is a directory");
    return false;
  }
  if (RefusedAsSpecial(path, &mode)) return false;
  // Anything else the system may call it is the engine's to judge.
  if ((mode & S_IFMT) != S_IFREG) return true;
  std::FILE* file = OpenForReading(path);
  if (file == nullptr) {
    PrintCannotOpen(path, std::strerror(errno));
    return false;
  }
  std::fclose(file);
  return true;
}

std::string StartVolume(const char* path) {
  unsigned mode = 0;
  if (!FileMode(path, &mode) || (mode & S_IFMT) != S_IFREG) return path;
  // Read before the command's application is installed: the engine's messages about this file
  // (an encrypted header without a password) go nowhere, and its exit code is put back.
  const int savedCode = Errors().exitCode;
  Archive probe(nullptr);
  const bool archive = probe.OpenUnreported(path, nullptr) && probe.CheckArchive(false);
  const uint16_t flags = probe.MainFlags();
  const bool laterVolume = archive && probe.IsVolume() && (flags & kMainFirstVolume) == 0;
  probe.Close();
  Errors().exitCode = savedCode;
  if (!laterVolume) return path;

  char first[kFirstVolumeNames][kNameSize];
  const size_t count = FirstVolumeNames(path, (flags & kMainNewNumbering) != 0, first);
  for (size_t i = 0; i < count; ++i) {
    // Sets made before the first volume was flagged as such: the name tells.
    if (std::strcmp(first[i], path) == 0) return path;
  }
  for (size_t i = 0; i < count; ++i) {
    if (Exists(first[i], nullptr)) {
      PrintText(stderr, "zeb: %s is not the first volume of its set: starting from %s\n",
                   EscapeControls(DisplayPath(AnsiToUtf8(path))).c_str(),
                   EscapeControls(DisplayPath(AnsiToUtf8(first[i]))).c_str());
      return first[i];
    }
  }
  if (count == 0) {
    PrintText(stderr, "zeb: %s is not the first volume of its set: start from the first volume\n",
                 EscapeControls(DisplayPath(AnsiToUtf8(path))).c_str());
  } else {
    PrintText(stderr, "zeb: %s is not the first volume of its set: start from %s, which is not there\n",
                 EscapeControls(DisplayPath(AnsiToUtf8(path))).c_str(),
                 EscapeControls(DisplayPath(AnsiToUtf8(first[0]))).c_str());
  }
  return std::string();
}

bool ResolveArchives(const std::vector<char*>& paths, std::vector<std::string>* starts, int* code) {
  for (const char* path : paths) {
    if (!CheckReadable(path)) {
      *code = kExitOpen;
      return false;
    }
    std::string start = StartVolume(path);
    if (start.empty()) {
      *code = kExitOpen;
      return false;
    }
    bool seen = false;
    // Naming two later volumes of one set gives the same start twice, and it is kept once. The
    // comparison is by text, so two spellings of one path both stay.
    for (const std::string& earlier : *starts) seen = seen || earlier == start;
    if (!seen) starts->push_back(start);
  }
  return true;
}
