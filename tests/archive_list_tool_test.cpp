// `zeb l` run as a process on archives written by the block writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/ArchiveFiles.h"
#include "support/BlockWriter.h"
#include "support/ToolRunner.h"

#if defined(ZEB_TOOL_PATH)

using namespace zebtest;

namespace {

// Entry names are shown with this system's separator, in the table and in JSON.
#ifdef _WIN32
const std::string kSeparator = "\\";
// Four characters in the source are two in the output: JSON escapes the one backslash.
const std::string kJsonSeparator = "\\\\";
#else
const std::string kSeparator = "/";
const std::string kJsonSeparator = "/";
#endif

// Builds the archive that both output tests read. Its files hold 11 and 5 bytes, stored as they
// are, which gives the 16 in the totals line. The quotes in one name need escaping in JSON, and
// the other name has letters outside ASCII.
Bytes SampleArchive() {
  BlockWriter w;
  w.Prefix(5000);  // as a module carries it
  w.Marker();
  MainBlock main;
  // The flag behind "(solid)" in the table and the archive's "solid" in JSON.
  main.flags = 0x0008;
  w.Main(main);
  w.Service(Entry::Service("CMT", ToBytes("Title=x")));
  w.File(Entry::Folder("docs"));
  Entry readme = Entry::File("docs/read \"me\".txt", "hello world");
  readme.dosTime = 0x58A56A4F;
  ExtendedTimeField times[4];
  // Adds one second to the DOS time, which counts in steps of two, and a remainder of 0x12D687 =
  // 1234567 units of 100 ns: 13:18:30 becomes 13:18:31.1234567.
  times[0] = {true, 0, true, 3, 0x12D687};
  readme.extendedTime = ExtendedTime::Encode(times);
  w.File(readme);
  Entry wide;
  wide.wideName = u"\u00fcber/\u4e2d.txt";
  wide.nameForm = NameForm::Utf8;
  wide.data = ToBytes("12345");
  // These come out as solid and splitAfter in JSON, and as the s and the > of "--s->" in the
  // table.
  wide.flags = 0x0010 | 0x0002;
  w.File(wide);
  w.End({});
  return w.Data();
}

}  // namespace

TEST(ListTool, TableListsEntriesAndTotals) {
  ArchiveFiles files;
  const std::string path = files.Write("setup.exe", SampleArchive());
  ToolRun run = RunTool({"l", path});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("(solid)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("(comment)"), std::string::npos) << run.out;
  // Names with this system's separator.
  const std::string sep = kSeparator;
  // Whole lines, so column widths count as well. The table cuts the time to seconds and leaves the
  // folder out of the file count. The literal "\xc3\xbc" "ber" is split because a hex escape takes
  // in every hex digit that follows, and b and e are hex digits.
  const std::string lines[] = {
      "D....                   0              0  2024-05-05 13:18:30  00000000  d----  docs\n",
      "....A                  11             11  2024-05-05 13:18:31  0D4A1185  -----  docs" + sep + "read \"me\".txt\n",
      "....A                   5              5  2024-05-05 13:18:30  CBF53A1C  --s->  \xc3\xbc" "ber" + sep + "\xe4\xb8\xad.txt\n",
      "                       16             16  2 files, 1 folders\n",
  };
  // Each line is looked for on its own, so their order is not checked.
  for (const std::string& line : lines) EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
}

TEST(ListTool, JsonDocument) {
  ArchiveFiles files;
  const std::string path = files.Write("a.zeb", SampleArchive());
  ToolRun run = RunTool({"l", "-j", path});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string& j = run.out;
  // Comparing text instead of parsed JSON also pins the order of the keys and the spacing.
  EXPECT_NE(j.find("{\"archive\": {\"volume\": false, \"solid\": true, \"encryptedHeaders\": false, "
                   "\"hasComment\": true},"),
            std::string::npos)
      << j;
  EXPECT_NE(j.find("{\"name\": \"docs\", \"size\": 0, \"packed\": 0, \"crc\": \"00000000\""),
            std::string::npos)
      << j;
  EXPECT_NE(j.find("\"dir\": true"), std::string::npos);
  // Unlike the table, JSON keeps all seven digits of the fraction and writes the checksum in lower
  // case. The entry is not solid although the archive is: the two values come from separate flags.
  EXPECT_NE(j.find("{\"name\": \"docs" + kJsonSeparator + "read \\\"me\\\".txt\", \"size\": 11, \"packed\": 11, "
                   "\"crc\": \"0d4a1185\", \"mtime\": \"2024-05-05T13:18:31.1234567\", "
                   "\"attributes\": 32, \"method\": 48, \"version\": 29, \"host\": 2, \"dir\": false, "
                   "\"encrypted\": false, \"solid\": false, \"splitBefore\": false, "
                   "\"splitAfter\": false, \"versioned\": false}"),
            std::string::npos)
      << j;
  EXPECT_NE(j.find("\"name\": \"\xc3\xbc" "ber" + kJsonSeparator + "\xe4\xb8\xad.txt\""), std::string::npos) << j;
  EXPECT_NE(j.find("\"solid\": true, \"splitBefore\": false, \"splitAfter\": true"), std::string::npos) << j;
  // The document ends with one line break, after the six characters that close the last entry, the
  // list and the whole.
  EXPECT_EQ(j.back(), '\n');
  EXPECT_EQ(j.substr(j.size() - 6), "}\n ]}\n");
}

// An 8-bit name is stored in the OEM code page (0x82 is "é"); the table and the JSON both show
// it as UTF-8, as they show wide names, whatever the system's own code pages are.
TEST(ListTool, OemNamesAreShownInUtf8) {
  ArchiveFiles files;
  const std::string path = files.Write("oem.zeb", SimpleArchive({Entry::File("caf\x82.txt", "x")}));
  ToolRun table = RunTool({"l", path});
  EXPECT_EQ(table.exitCode, 0) << table.err;
  // The two spaces before the name and the line break after it make sure that nothing else stands
  // in the column.
  EXPECT_NE(table.out.find("  caf\xc3\xa9.txt\n"), std::string::npos) << table.out;
  ToolRun json = RunTool({"l", "-j", path});
  EXPECT_EQ(json.exitCode, 0) << json.err;
  EXPECT_NE(json.out.find("{\"name\": \"caf\xc3\xa9.txt\""), std::string::npos) << json.out;
}

TEST(ListTool, DamagedHeaderIsReportedAndListingGoesOn) {
  ArchiveFiles files;
  Entry bad = Entry::File("bad.txt", "x");
  // The header is written with a checksum that does not match, but its fields can still be parsed,
  // so the entry is listed under its name.
  bad.corruptCrc = true;
  const std::string path = files.Write("d.zeb", SimpleArchive({bad, Entry::File("good.txt", "y")}));
  ToolRun run = RunTool({"l", "-j", path});
  EXPECT_EQ(run.exitCode, 1);
  // The message goes to the error stream, which keeps it out of the JSON document.
  EXPECT_NE(run.err.find("The file \"bad.txt\" header is corrupt"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("\"name\": \"bad.txt\""), std::string::npos);
  EXPECT_NE(run.out.find("\"name\": \"good.txt\""), std::string::npos);
}

TEST(ListTool, EncryptedHeadersNeedThePassword) {
  ArchiveFiles files;
  BlockWriter w;
  w.Marker();
  MainBlock main;
  main.flags = 0x0080;
  main.cryptVersion = 36;
  w.Main(main);
  w.EncryptHeaders("pw");
  w.File(Entry::File("hidden.txt", "x"));
  w.End({});
  const std::string path = files.Write("e.zeb", w.Data());
  ToolRun right = RunTool({"l", "-j", "-p", "pw", path});
  EXPECT_EQ(right.exitCode, 0) << right.err;
  EXPECT_NE(right.out.find("\"encryptedHeaders\": true"), std::string::npos);
  EXPECT_NE(right.out.find("\"name\": \"hidden.txt\""), std::string::npos);
  ToolRun wrong = RunTool({"l", "-p", "nope", path});
  EXPECT_EQ(wrong.exitCode, 3);
  EXPECT_NE(wrong.err.find("(wrong password ?)"), std::string::npos) << wrong.err;
  // Without a password and without a terminal to ask for it: a usage error, not an interrupt.
  ToolRun none = RunTool({"l", path});
  EXPECT_EQ(none.exitCode, 7);
  EXPECT_NE(none.err.find("needs a password and there is no terminal to ask for it"), std::string::npos) << none.err;
}

TEST(ListTool, NotAnArchiveAndUsageErrors) {
  ArchiveFiles files;
  const std::string path = files.Write("plain.txt", ToBytes("just some text, no archive here"));
  ToolRun run = RunTool({"l", path});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "zeb: The archive is either in unknown format or damaged\n");
  EXPECT_EQ(run.out, "");

  ToolRun missing = RunTool({"l", files.PathOf("absent.zeb")});
  EXPECT_EQ(missing.exitCode, 6);
  EXPECT_NE(missing.err.find("Cannot open"), std::string::npos);

  const std::vector<std::vector<std::string>> lines = {
      {"l"}, {"l", "-x", "a.zeb"}, {"l", "-j"}};
  for (const std::vector<std::string>& arguments : lines) {
    const std::string shown = ::testing::PrintToString(arguments);
    ToolRun usage = RunTool(arguments);
    EXPECT_EQ(usage.exitCode, 7) << shown;
    EXPECT_NE(usage.err.find("usage: zeb l "), std::string::npos) << shown << ": " << usage.err;
    EXPECT_EQ(usage.out, "") << shown;
  }
}

#endif  // ZEB_TOOL_PATH
