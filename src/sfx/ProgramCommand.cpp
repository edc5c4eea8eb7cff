#include "sfx/ProgramCommand.h"

#include "platform/Strings.h"

namespace {

void CopyCut(char* dst, size_t size, const char* src, size_t length) {
  if (size == 0) return;
  if (length > size - 1) length = size - 1;
  MemCopy(dst, src, length);
  dst[length] = 0;
}

// A program name without any folder or drive: "setup" of "setup/s". In "C:/Tools/x.exe" the
// slash belongs to the path, and cutting there would start something else entirely.
bool IsBareName(const char* start, const char* end) {
  for (const char* p = start; p < end; p = NextChar(p)) {
    if (*p == '\\' || *p == '/' || *p == ':') return false;
  }
  return start < end;
}

}  // namespace

void SplitProgramCommand(char* command, char* file, size_t fileSize, char* parameters,
                         size_t parametersSize) {
  const char* fileStart = command[0] == '"' ? command + 1 : command;
  const char* fileEnd = nullptr;
  const char* parametersStart = nullptr;
  char* p = command;
  while (*p != 0) {
    if (*p == '"') {
      char* closing = FindCharMb(p + 1, '"');
      if (closing == nullptr) break;  // an open quote: all of it is the program
      *closing = ' ';
      p = closing;  // the blank that replaced it ends the program name
      continue;
    }
    char* next = NextChar(p);
    if (*p == ' ' || *next == '/') {
      parametersStart = p + 1;
      if (*p == ' ') {
        *p = 0;
        fileEnd = p;
      } else if (IsBareName(fileStart, next)) {
        fileEnd = next;
      }
      break;
    }
    p = next;
  }
  if (fileEnd == nullptr) fileEnd = fileStart + StrLen(fileStart);
  if (fileEnd < fileStart) fileEnd = fileStart;
  CopyCut(file, fileSize, fileStart, static_cast<size_t>(fileEnd - fileStart));
  const char* rest = parametersStart != nullptr ? parametersStart : "";
  CopyCut(parameters, parametersSize, rest, StrLen(rest));
}
