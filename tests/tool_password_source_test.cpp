// Every way of giving the password that keeps it off the command line, and the one length rule
// they all share with -p.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "support/BlockWriter.h"
#include "support/ExtractFixture.h"
#include "support/ToolRunner.h"

#if defined(ZEB_TOOL_PATH) && !defined(_WIN32)
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using zebtest::Entry;

// Checks each password source against one encrypted entry, by exit code and error text. SetUp
// builds the archive and the password files that the options name, so it has to run before Test,
// which joins a prefix and an option string into a shell line around the tool's test command. The
// table of cases supplies both strings.
class ToolPasswordSource : public zebtest::ExtractFixture {
 protected:
  // Runs `zeb t` through the shell, so that a descriptor and the environment can be set up.
  int Test(const std::string& prefix, const std::string& options, std::string* errors) {
    const fs::path err = root / "err.txt";
    // The cd lets relative names resolve for the tool and for the shell's own "3< pw.txt", which
    // may stand among the options and never reaches the tool as an argument. The prefix directly
    // precedes the tool, so a variable assignment applies to that command alone.
    std::string line = "cd '" + root.string() + "' && " + prefix + " " + ZEB_TOOL_PATH + " t " +
                       options + " '" + archive_ + "' > /dev/null 2> '" + err.string() + "'";
    int status = std::system(line.c_str());
    *errors = ReadFile(err);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void SetUp() override {
    ExtractFixture::SetUp();
    Entry secret = Entry::File("s.txt", "classified");
    secret.encryptPassword = "hunter22";
    secret.unpackVersion = 36;
    secret.salt = std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8};
    archive_ = WriteArchive(zebtest::SimpleArchive({secret}));
    Put("pw.txt", "hunter22\n");
    // Only the first line counts, without its CR LF, so this file must also yield "hunter22".
    Put("pw-crlf.txt", "hunter22\r\nsecond line\n");
    Put("wrong.txt", "hunter23\n");
    Put("long.txt", std::string(128, 'p') + "\n");
  }

  void Put(const std::string& name, const std::string& text) {
    FILE* f = std::fopen((root / name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }

  std::string archive_;
};

TEST_F(ToolPasswordSource, EachSourceGivesThePasswordOrSaysWhyNot) {
  // The table keeps bare pointers into this string and the next, so both must outlive it.
  const std::string tooLong = "zeb: the password must be 1 to 127 bytes long";
  const std::string longOnCommandLine = "-p " + std::string(128, 'p');
  struct Case {
    const char* prefix;
    const char* options;
    int exitCode;
    const char* err;  // contained in stderr
  };
  // Code 3 means a password was obtained but did not fit the entry; 7 means no usable password was
  // obtained. The 128-byte one is just over the limit.
  const Case cases[] = {
      {"", "-p @pw.txt", 0, ""},
      {"", "-p @pw-crlf.txt", 0, ""},
      {"", "-p @wrong.txt", 3, "s.txt"},
      {"", "-p @missing.txt", 7, "cannot read the password from the file"},
      {"", "-p @long.txt", 7, tooLong.c_str()},
      {"", "--password-fd 3 3< pw.txt", 0, ""},
      {"", "--password-fd 3 3< long.txt", 7, tooLong.c_str()},
      {"", "--password-fd 9", 7, "cannot read the password from the file descriptor"},
      {"ZEB_PASSWORD=hunter22", "--password-env", 0, ""},
      {"env -u ZEB_PASSWORD", "--password-env", 7, "ZEB_PASSWORD is not set"},
      {"", longOnCommandLine.c_str(), 7, tooLong.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.prefix) + " " + c.options);
    std::string errors;
    EXPECT_EQ(Test(c.prefix, c.options, &errors), c.exitCode) << errors;
    // An empty expectation needs its own branch: find("") matches at position 0 in any text and
    // would hide unexpected errors.
    if (c.err[0] == 0) {
      EXPECT_EQ(errors, "");
    } else {
      EXPECT_NE(errors.find(c.err), std::string::npos) << errors;
    }
  }
}

}  // namespace

#endif
