/* A program for the module's Setup and Presetup lines in the tests. It appends to the file that
   ZEB_RECORDER_LOG names one line "start|own path|current folder|command line", in UTF-8, so that
   names in any language arrive as they were. With ZEB_RECORDER_VARIABLE it appends
   "variable|NAME|value" for the variable that names. With ZEB_RECORDER_PAUSE (milliseconds) it
   then waits, creates "recorder-was-here.log" in its current folder and appends "end|folder kept"
   or "end|folder gone": whoever started it can tell whether it waited for the program's end before
   going on. */
#include <stdlib.h>
#include <string.h>
#include <windows.h>

static void AppendLine(const wchar_t* log, const wchar_t* text) {
  char bytes[3 * 8192];
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, NULL, NULL);
  if (size <= 1) return;
  HANDLE file = CreateFileW(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written;
  WriteFile(file, bytes, (DWORD)(size - 1), &written, NULL);
  CloseHandle(file);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  (void)instance; (void)previous; (void)commandLine; (void)show;
  wchar_t log[1024], self[1024], folder[1024], pause[32], name[64], value[1024], line[8192];
  if (GetEnvironmentVariableW(L"ZEB_RECORDER_LOG", log, 1024) == 0) return 1;
  GetModuleFileNameW(NULL, self, 1024);
  GetCurrentDirectoryW(1024, folder);
  wsprintfW(line, L"start|%s|%s|", self, folder);
  lstrcpynW(line + lstrlenW(line), GetCommandLineW(), 8192 - lstrlenW(line) - 2);
  lstrcatW(line, L"\n");
  AppendLine(log, line);
  if (GetEnvironmentVariableW(L"ZEB_RECORDER_VARIABLE", name, 64) != 0) {
    if (GetEnvironmentVariableW(name, value, 1024) == 0) value[0] = 0;
    wsprintfW(line, L"variable|%s|%s\n", name, value);
    AppendLine(log, line);
  }
  if (GetEnvironmentVariableW(L"ZEB_RECORDER_PAUSE", pause, 32) == 0) return 0;
  Sleep((DWORD)_wtoi(pause));
  HANDLE mark = CreateFileW(L"recorder-was-here.log", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  AppendLine(log, mark != INVALID_HANDLE_VALUE ? L"end|folder kept\n" : L"end|folder gone\n");
  if (mark != INVALID_HANDLE_VALUE) CloseHandle(mark);
  return 0;
}
