/* A program for the module's Setup and Presetup lines in the tests. It appends to the file that
   ZEB_RECORDER_LOG names one line "start|own path|current folder|command line". With
   ZEB_RECORDER_PAUSE (milliseconds) it then waits, creates "recorder-was-here.log" in its current
   folder and appends "end|folder kept" or "end|folder gone": whoever started it can tell whether
   it waited for the program's end before going on. */
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static void AppendLine(const char* log, const char* text) {
  HANDLE file = CreateFileA(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written;
  WriteFile(file, text, (DWORD)strlen(text), &written, NULL);
  CloseHandle(file);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  (void)instance; (void)previous; (void)commandLine; (void)show;
  char log[1024], self[1024], folder[1024], pause[32], line[4096];
  if (GetEnvironmentVariableA("ZEB_RECORDER_LOG", log, sizeof log) == 0) return 1;
  GetModuleFileNameA(NULL, self, sizeof self);
  GetCurrentDirectoryA(sizeof folder, folder);
  wsprintfA(line, "start|%s|%s|", self, folder);
  lstrcpynA(line + strlen(line), GetCommandLineA(), (int)(sizeof line - strlen(line) - 2));
  strcat(line, "\n");
  AppendLine(log, line);
  if (GetEnvironmentVariableA("ZEB_RECORDER_PAUSE", pause, sizeof pause) == 0) return 0;
  Sleep((DWORD)atoi(pause));
  HANDLE mark = CreateFileA("recorder-was-here.log", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  AppendLine(log, mark != INVALID_HANDLE_VALUE ? "end|folder kept\n" : "end|folder gone\n");
  if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
  return 0;
}
