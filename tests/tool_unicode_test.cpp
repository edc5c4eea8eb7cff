// zeb with passwords and scripts beyond ASCII, the same on every system: a password gives the
// same key wherever it is typed, and a script keeps every character it was written with.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "archive/Archive.h"
#include "extract/ServiceData.h"
#include "host/ErrorReporter.h"
#include "support/MadeOnLinux.h"
#include "support/ModuleImage.h"
#include "support/PackFixture.h"
#include "support/ToolRunner.h"

#if defined(ZEB_TOOL_PATH)

namespace {

namespace fs = std::filesystem;
using namespace zebtest;

class ToolUnicode : public PackFixture {
 protected:
  ToolRun Run(const std::vector<std::string>& arguments, const ToolSetup& setup = {}) {
    return RunTool(arguments, source, setup);
  }
};

// The archive was made by zeb on Linux; each way of giving the password gives the same characters
// on this system, and a password that differs in one of them is wrong.
TEST_F(ToolUnicode, PasswordMadeOnLinuxOpensWithTheSameCharacters) {
  const std::string archive = ArchivePath("made-on-linux.zeb");
  WriteWide(archive, PasswordArchiveMadeOnLinux());
  WriteWide(source / "password.txt", std::string(kLinuxPassword) + "\n");
  struct Case {
    const char* name;
    std::vector<std::string> switches;
    ToolSetup setup;
    int exitCode;
  };
  ToolSetup environment;
  environment.environment = {{"ZEB_PASSWORD", kLinuxPassword}};
  // Without the euro sign: the Cyrillic letters alone are another password.
  const std::string shorter = std::string(kLinuxPassword).substr(0, std::string(kLinuxPassword).size() - 3);
  const Case cases[] = {
      {"on the command line", {"-p", kLinuxPassword}, {}, 0},
      {"from a UTF-8 file", {"-p", "@password.txt"}, {}, 0},
      {"from the environment", {"--password-env"}, environment, 0},
      {"one character short", {"-p", shorter}, {}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path out = root / (std::string("out-") + c.name);
    std::vector<std::string> arguments = {"x"};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    arguments.push_back(archive);
    arguments.push_back(out.u8string());
    ToolRun run = Run(arguments, c.setup);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    if (c.exitCode == 0) {
      EXPECT_EQ(ReadWide(out / kLinuxSecretName), kLinuxSecretContent);
    }
  }
}

// `zeb a -z` stores a script saved as UTF-8 or UTF-16 as a UTF-16 comment, so that a module on a
// machine with any code page reads it as written; any other script stays as its bytes are. `zeb c`
// prints each as written.
TEST_F(ToolUnicode, ScriptsInUtf8OrUtf16BecomeUtf16CommentsAndPrintAsWritten) {
  const std::string written = "Title=\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 5 \xE2\x82\xAC\n";  // Привет 5 €
  std::string utf16le = "\xFF\xFE", utf16be = "\xFE\xFF";
  for (char16_t unit : std::u16string(u"Title=\u041F\u0440\u0438\u0432\u0435\u0442 5 \u20AC\n")) {
    utf16le += static_cast<char>(unit & 0xFF);
    utf16le += static_cast<char>(unit >> 8);
    utf16be += static_cast<char>(unit >> 8);
    utf16be += static_cast<char>(unit & 0xFF);
  }
  struct Case {
    const char* name;
    std::string file;
    StoredEncoding stored;
    std::string printed;
  };
  const Case cases[] = {
      {"UTF-8", written, StoredEncoding::kUtf16, written},
      {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + written, StoredEncoding::kUtf16, written},
      {"UTF-16, little-endian", utf16le, StoredEncoding::kUtf16, written},
      {"UTF-16, big-endian", utf16be, StoredEncoding::kUtf16, written},
      {"ASCII", "Title=Demo\n", StoredEncoding::kAscii, "Title=Demo\n"},
      // Read in the ANSI code page; the tests' Windows has Windows-1252, which POSIX stands in for.
      {"Windows-1252", "Title=Gr\xFC\xDF" "e\n", StoredEncoding::kAnsi, "Title=Gr\xC3\xBC\xC3\x9F" "e\n"},
  };
  MakeSource({{"a.txt", "a"}});
  WriteWide(source / "module.exe", ModuleImage(400));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteWide(source / "script.txt", c.file);
    const std::string archive = ArchivePath(std::string(c.name) + ".exe");
    ToolRun add = Run({"a", "-zscript.txt", "-sfx", "module.exe", archive, "a.txt"});
    ASSERT_EQ(add.exitCode, 0) << add.err;
    // The check reads the script as the module will: only the one in a code page is named.
    if (c.stored == StoredEncoding::kAnsi) {
      EXPECT_NE(add.err.find("script.txt:1: the script is no UTF-8"), std::string::npos) << add.err;
    } else {
      EXPECT_EQ(add.err, "");
    }
    {
      Errors().Reset();
      Archive opened(nullptr);
      ASSERT_TRUE(opened.Open(archive.c_str()));
      DynArray<wchar16> wide;
      StoredEncoding stored = StoredEncoding::kAnsi;
      ASSERT_TRUE(ReadCommentWide(opened, nullptr, wide, &stored));
      EXPECT_EQ(stored, c.stored);
    }
    ToolRun printed = Run({"c", archive});
    EXPECT_EQ(printed.exitCode, 0) << printed.err;
    EXPECT_EQ(printed.out, c.printed);
  }
}

#ifdef _WIN32

// A console of this process for the tool to write to, read back from the console's own screen:
// what a person at the console sees.
class TestConsole {
 public:
  TestConsole() {
    FreeConsole();
    if (!AllocConsole()) return;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    screen_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          &inherit, OPEN_EXISTING, 0, nullptr);
    input_ = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                         0, nullptr);
    savedPage_ = GetConsoleOutputCP();
  }
  ~TestConsole() {
    if (savedPage_ != 0) SetConsoleOutputCP(savedPage_);
    if (screen_ != INVALID_HANDLE_VALUE) CloseHandle(screen_);
    if (input_ != INVALID_HANDLE_VALUE) CloseHandle(input_);
    FreeConsole();
  }
  bool Ready() const { return screen_ != INVALID_HANDLE_VALUE; }

  // Runs the tool in `folder` with the console as its standard output and error, the screen
  // emptied first; its exit code, or -1.
  int Run(const std::vector<std::string>& arguments, const fs::path& folder) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(screen_, &info);
    DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y), done = 0;
    FillConsoleOutputCharacterW(screen_, L' ', cells, COORD{0, 0}, &done);
    SetConsoleCursorPosition(screen_, COORD{0, 0});
    std::wstring line = L"\"" + WideOf(ToolPath()) + L"\"";
    for (const std::string& argument : arguments) line += L" \"" + WideOf(argument) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input_;
    startup.hStdOutput = screen_;
    startup.hStdError = screen_;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, folder.wstring().c_str(),
                        &startup, &process)) {
      return -1;
    }
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
      GetExitCodeProcess(process.hProcess, &code);
    } else {
      TerminateProcess(process.hProcess, 1);  // a tool that hangs fails the test
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
  }

  // The screen's characters in UTF-8, each row without its trailing blanks.
  std::string Screen() const {
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(screen_, &info);
    std::string text;
    std::vector<wchar_t> row(static_cast<size_t>(info.dwSize.X));
    for (SHORT y = 0; y <= info.dwCursorPosition.Y && y < info.dwSize.Y; ++y) {
      DWORD read = 0;
      ReadConsoleOutputCharacterW(screen_, row.data(), static_cast<DWORD>(row.size()), COORD{0, y}, &read);
      std::wstring line(row.data(), read);
      line.erase(line.find_last_not_of(L' ') + 1);
      text += Utf8Of(line) + "\n";
    }
    return text;
  }

 private:
  static std::wstring WideOf(const std::string& utf8) {
    std::wstring wide(utf8.size() + 1, L'\0');
    int units = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
    wide.resize(units > 0 ? static_cast<size_t>(units - 1) : 0);
    return wide;
  }
  static std::string Utf8Of(const std::wstring& wide) {
    std::string text(wide.size() * 3 + 1, '\0');
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], static_cast<int>(text.size()),
                                    nullptr, nullptr);
    text.resize(bytes > 0 ? static_cast<size_t>(bytes - 1) : 0);
    return text;
  }

  HANDLE screen_ = INVALID_HANDLE_VALUE;
  HANDLE input_ = INVALID_HANDLE_VALUE;
  UINT savedPage_ = 0;
};

// Full-width characters may take two cells of the screen; the console shows them, which is what
// counts here, so blanks are left out of the comparison.
std::string WithoutBlanks(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

// Names beyond the console's code page reach its screen as they are, from the listing, the
// extraction, the test and the maker, whatever the console's code page (UTF-8 included).
TEST_F(ToolUnicode, ConsoleShowsNamesOfListExtractTestAndTheMaker) {
  const std::string name = "\xE5\x90\x8D\xE5\x89\x8D.txt";  // 名前.txt
  const std::string missing = "\xD0\xBD\xD0\xB5\xD1\x82.txt";  // нет.txt
  MakeSource({{name, "a name in Japanese"}});
  const std::string archive = ArchivePath("names.zeb");
  ASSERT_EQ(Run({"a", archive, name}).exitCode, 0);
  TestConsole console;
  if (!console.Ready()) GTEST_SKIP() << "no console can be made here";
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string shown;
  };
  const Case cases[] = {
      {"l", {"l", archive}, name},
      {"x", {"x", "-o+", archive, (root / "out").u8string()}, "Extracting" + name},
      {"t", {"t", "-v", archive}, "Testing" + name},
      {"a", {"a", ArchivePath("more.zeb"), missing}, missing},
  };
  for (UINT page : {437u, static_cast<UINT>(CP_UTF8)}) {
    SCOPED_TRACE(page);
    SetConsoleOutputCP(page);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      console.Run(c.arguments, source);
      const std::string screen = console.Screen();
      EXPECT_NE(WithoutBlanks(screen).find(WithoutBlanks(c.shown)), std::string::npos) << screen;
    }
  }
}

#endif

}  // namespace

#endif
