#include "support/ToolRunner.h"

#include <atomic>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace fs = std::filesystem;

namespace zebtest {

namespace {

// A tool that hangs must fail its test, not stall the whole suite.
constexpr int kTimeoutSeconds = 120;

// Reads in binary mode so that outBytes is exact. A file that cannot be opened reads as empty,
// which also covers a launch that failed before creating it.
std::string ReadAll(const fs::path& path) {
  std::string text;
#ifdef _WIN32
  std::FILE* f = _wfopen(path.c_str(), L"rb");
#else
  std::FILE* f = std::fopen(path.c_str(), "rb");
#endif
  if (f == nullptr) return text;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
  std::fclose(f);
  return text;
}

// Where one run's stdout and stderr go; unique per process and run, removed afterwards.
struct CaptureFiles {
  // The process id separates test programs running at the same time, and the atomic counter
  // separates runs within one of them. Only names are made here; Launch creates the files.
  CaptureFiles() {
    static std::atomic<unsigned> counter{0};
#ifdef _WIN32
    unsigned long pid = GetCurrentProcessId();
#else
    unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    std::string stem = "zeb_tool_" + std::to_string(pid) + "_" + std::to_string(counter++);
    out = fs::temp_directory_path() / (stem + ".out");
    err = fs::temp_directory_path() / (stem + ".err");
  }
  ~CaptureFiles() {
    // The error_code overloads report instead of throwing, which matters in a destructor, and a
    // file that was never created is no problem.
    std::error_code ignored;
    fs::remove(out, ignored);
    fs::remove(err, ignored);
  }
  fs::path out;
  fs::path err;
};

#ifdef _WIN32

std::wstring Widen(const std::string& utf8) {
  // Returned early because MultiByteToWideChar treats a length of zero as an error.
  if (utf8.empty()) return std::wstring();
  // The first call only measures; the second fills a string of exactly that many units.
  int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &wide[0], units);
  return wide;
}

// Quotes one argument so that the C runtime's command-line parser gives it back unchanged:
// backslashes are literal unless they precede a quote, where they and the quote are escaped.
std::wstring QuoteArgument(const std::wstring& argument) {
  // An empty argument must still be quoted, or it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
  std::wstring quoted = L"\"";
  for (size_t i = 0;; ++i) {
    size_t backslashes = 0;
    while (i < argument.size() && argument[i] == L'\\') {
      ++backslashes;
      ++i;
    }
    if (i == argument.size()) {
      // Trailing backslashes stand before the closing quote, so they are doubled: `a b\` becomes
      // `"a b\\"`.
      quoted.append(backslashes * 2, L'\\');
      break;
    }
    if (argument[i] == L'"') {
      // Doubles the backslashes and adds one for the quote itself: one backslash before a quote
      // turns into three.
      quoted.append(backslashes * 2 + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    quoted.push_back(argument[i]);
  }
  quoted.push_back(L'"');
  return quoted;
}

// The tool's text-mode streams end lines with "\r\n"; tests compare lines as "\n".
std::string WithUnixLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Only a '\r' directly before '\n' is dropped; a lone one stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

HANDLE InheritableFile(const wchar_t* path, DWORD access, DWORD disposition) {
  // The TRUE makes the handle inheritable; without it the child could not use it as a standard
  // stream.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Sets the tool's variables in this process for the time of one start, and puts the old values
// back: the child takes a copy of the environment when it is created.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& variables) {
    for (const auto& variable : variables) {
      const std::wstring name = Widen(variable.first);
      wchar_t old[32768];
      const DWORD length = GetEnvironmentVariableW(name.c_str(), old, 32768);
      saved_.push_back({name, length > 0 && length < 32768 ? std::wstring(old, length) : std::wstring(), length > 0});
      SetEnvironmentVariableW(name.c_str(), Widen(variable.second).c_str());
    }
  }
  ~ScopedEnvironment() {
    for (const Saved& saved : saved_) SetEnvironmentVariableW(saved.name.c_str(), saved.was ? saved.value.c_str() : nullptr);
  }

 private:
  struct Saved {
    std::wstring name;
    std::wstring value;
    bool was;
  };
  std::vector<Saved> saved_;
};

// An inheritable write end of a pipe whose read end is already closed.
HANDLE ClosedPipe() {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE read = INVALID_HANDLE_VALUE, write = INVALID_HANDLE_VALUE;
  if (!CreatePipe(&read, &write, &inherit, 0)) return INVALID_HANDLE_VALUE;
  CloseHandle(read);
  return write;
}

int Launch(const std::string& tool, const std::vector<std::string>& arguments, const fs::path& folder,
           const CaptureFiles& files, const ToolSetup& setup, std::string* failure) {
  // The program name is taken up to its closing quote, without escapes.
  std::wstring commandLine = L"\"" + Widen(tool) + L"\"";
  for (const std::string& argument : arguments) commandLine += L" " + QuoteArgument(Widen(argument));

  ScopedEnvironment environment(setup.environment);
  HANDLE input = InheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
  HANDLE output = setup.closedOutputPipe ? ClosedPipe()
                                         : InheritableFile(files.out.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE errors = InheritableFile(files.err.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
  int exitCode = -1;
  if (input != INVALID_HANDLE_VALUE && output != INVALID_HANDLE_VALUE && errors != INVALID_HANDLE_VALUE) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = errors;
    PROCESS_INFORMATION process = {};
    // Under wine a new process now and then dies while its loader starts, before any of its own
    // code runs, and CreateProcessW says ERROR_INTERNAL_ERROR; that says nothing about the tool,
    // so such a start is tried again (the tool has not run, so nothing is done twice).
    BOOL started = FALSE;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
      started = CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                               folder.empty() ? nullptr : folder.c_str(), &startup, &process);
      if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
    }
    if (started) {
      if (WaitForSingleObject(process.hProcess, kTimeoutSeconds * 1000) == WAIT_OBJECT_0) {
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code)) exitCode = static_cast<int>(code);
      } else {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        *failure = "the tool did not end within " + std::to_string(kTimeoutSeconds) + " s";
      }
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    } else {
      *failure = "CreateProcessW failed with error " + std::to_string(GetLastError());
    }
  } else {
    *failure = "cannot open the standard handles for the tool";
  }
  for (HANDLE handle : {input, output, errors}) {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  return exitCode;
}

#else  // POSIX

// The write end of a pipe whose read end is already closed; -1 on failure.
int ClosedPipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return -1;
  close(ends[0]);
  return ends[1];
}

int Launch(const std::string& tool, const std::vector<std::string>& arguments, const fs::path& folder,
           const CaptureFiles& files, const ToolSetup& setup, std::string* failure) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(tool.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // This process's environment with the setup's variables in place of their old values.
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool replaced = false;
    for (const auto& variable : setup.environment) {
      replaced = replaced || std::string(*entry).rfind(variable.first + "=", 0) == 0;
    }
    if (!replaced) variables.push_back(*entry);
  }
  for (const auto& variable : setup.environment) variables.push_back(variable.first + "=" + variable.second);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(&variable[0]);
  envp.push_back(nullptr);
  struct rlimit limit = {static_cast<rlim_t>(setup.fileSizeLimit), static_cast<rlim_t>(setup.fileSizeLimit)};

  // Everything the child needs is prepared here: after fork it only calls async-signal-safe
  // functions.
  int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int output = setup.closedOutputPipe ? ClosedPipe()
                                      : open(files.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int errors = open(files.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int exitCode = -1;
  if (input >= 0 && output >= 0 && errors >= 0) {
    pid_t child = fork();
    if (child == 0) {
      if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
      if (dup2(input, 0) < 0 || dup2(output, 1) < 0 || dup2(errors, 2) < 0) _exit(126);
      if (setup.fileSizeLimit != 0 && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    if (child > 0) {
      int status = 0;
      pid_t ended = 0;
      for (int waited = 0; (ended = waitpid(child, &status, WNOHANG)) == 0; ++waited) {
        if (waited == kTimeoutSeconds * 100) {
          kill(child, SIGKILL);
          *failure = "the tool did not end within " + std::to_string(kTimeoutSeconds) + " s";
        }
        usleep(10000);
      }
      if (ended == child && WIFEXITED(status) && failure->empty()) exitCode = WEXITSTATUS(status);
      if (exitCode == 127) *failure = "cannot start " + tool;
      if (ended == child && WIFSIGNALED(status) && failure->empty()) {
        *failure = "the tool was ended by signal " + std::to_string(WTERMSIG(status));
      }
    } else {
      *failure = "fork failed";
    }
  } else {
    *failure = "cannot open the standard handles for the tool";
  }
  for (int fd : {input, output, errors}) {
    if (fd >= 0) close(fd);
  }
  return exitCode;
}

#endif

}  // namespace

std::string ToolPath() {
#ifndef ZEB_TOOL_PATH
  // An empty path is the sign for RunTool that there is nothing to start.
  return std::string();
#elif defined(_WIN32)
  // A cross-built tool has a Unix path; under wine the drive Z: maps the Unix root.
  std::string path = ZEB_TOOL_PATH;
  // For example "/build/zeb.exe" becomes "Z:\build\zeb.exe" once the slashes are turned.
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) c = c == '/' ? '\\' : c;
  return path;
#else
  return ZEB_TOOL_PATH;
#endif
}

ToolRun RunTool(const std::vector<std::string>& arguments, const fs::path& folder, const ToolSetup& setup) {
  if (ToolPath().empty()) return ToolRun{-1, "", "this build has no zeb tool", ""};
  return RunToolAt(ToolPath(), arguments, folder, setup);
}

ToolRun RunToolAt(const std::string& tool, const std::vector<std::string>& arguments, const fs::path& folder,
                  const ToolSetup& setup) {
  ToolRun run{-1, "", "", ""};
  CaptureFiles files;
  std::string failure;
  run.exitCode = Launch(tool, arguments, folder, files, setup, &failure);
  run.out = ReadAll(files.out);
  run.outBytes = run.out;
  run.err = ReadAll(files.err);
#ifdef _WIN32
  run.out = WithUnixLineEnds(run.out);
  run.err = WithUnixLineEnds(run.err);
#endif
  if (!failure.empty()) run.err += "[ToolRunner] " + failure + "\n";
  return run;
}

std::string NativeRelative(const std::string& slashPath) {
  return fs::u8path(slashPath).make_preferred().string();
}

}  // namespace zebtest
