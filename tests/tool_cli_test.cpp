// The zeb command line as its users meet it: help, versions, usage errors, the same exit code for
// the same failure in every command, quiet and verbose output, patterns, data on standard output,
// several archives, a wrong password and volume sets entered from the middle. Each case runs the
// tool as a process (zeb.exe under wine for the Windows build).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BackgroundWriter.h"
#include "archive/BlockFormat.h"
#include "extract/DataPipe.h"
#include "support/BlockWriter.h"
#include "support/ExtractFixture.h"
#include "support/ToolRunner.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#if defined(ZEB_TOOL_PATH)

namespace {

namespace fs = std::filesystem;
using zebtest::Entry;
using zebtest::RunTool;
using zebtest::ToolRun;
using zebtest::ToolSetup;
using zebtest::Tree;
using zebtest::kDirMark;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

#ifdef _WIN32
constexpr const char* kSeparator = "\\";
constexpr const char* kDevice = "NUL";
#else
constexpr const char* kSeparator = "/";
constexpr const char* kDevice = "/dev/null";
#endif

#ifndef _WIN32
std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
    std::fclose(f);
  }
  return bytes;
}
#endif

class ToolCli : public zebtest::ExtractFixture {
 protected:
  void SetUp() override {
    ExtractFixture::SetUp();
    archive = WriteArchive(zebtest::SimpleArchive({Entry::Folder("docs"), Entry::File("docs\\a.txt", "alpha\n"),
                                                   Entry::File("docs\\b.md", "beta\n"),
                                                   Entry::File("docs\\sub\\c.txt", "gamma\n"),
                                                   Entry::File("top.txt", "top\n")}));
    second = WriteArchive(zebtest::SimpleArchive({Entry::File("other.txt", "other\n")}), "second.zeb");
    // Entries of a Unix host carry their mode, type bits included.
    std::vector<Entry> unixEntries = {Entry::Folder("bin"), Entry::File("bin\\run", "#!/bin/sh\n"),
                               Entry::File("bin\\lib.so", "link target"), Entry::File("tmp", "t"),
                               Entry::File("setid", "s")};
    const uint32_t modes[] = {040755, 0100755, 0120777, 041777, 0106650};
    for (size_t i = 0; i < unixEntries.size(); ++i) {
      unixEntries[i].hostSystem = kHostUnix;
      unixEntries[i].attributes = modes[i];
    }
    unixModes = WriteArchive(zebtest::SimpleArchive(unixEntries), "unix.zeb");
  }

  // Writes `content` to root/`name` (for the maker's inputs).
  void PutSource(const std::string& name, const std::string& content) {
    fs::create_directories((root / "src" / name).parent_path());
    std::FILE* f = std::fopen((root / "src" / name).string().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(content.data(), 1, content.size(), f);
    std::fclose(f);
  }

  // Makes an archive with the tool from the files under root/src.
  void Make(const std::vector<std::string>& switches, const std::string& name, const std::vector<std::string>& files) {
    std::vector<std::string> args = {"a"};
    args.insert(args.end(), switches.begin(), switches.end());
    args.push_back((archives / name).string());
    args.insert(args.end(), files.begin(), files.end());
    ToolRun run = RunTool(args, root / "src");
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }

  std::string archive;
  std::string second;
  std::string unixModes;
};

// One row: the arguments, the exit code, and what standard output and standard error hold.
// Names in capitals stand for the fixtures of the table (see Placeholder).
struct SwitchCase {
  std::vector<std::string> arguments;
  int exitCode;
  const char* outHas;  // null: anything; "": empty
  const char* errHas;  // null: empty
  const char* errLacks = nullptr;
  ToolSetup setup = {};
  const char* folder = "";      // where the tool runs, under the root ("src": the maker's inputs)
  const char* gone = nullptr;   // a path (placeholders allowed) that is not there afterwards
  bool posixOnly = false;       // needs links, names that differ in case, or a file-size limit
};

TEST_F(ToolCli, SwitchTable) {
  const std::string deviceRefused = "zeb: Cannot open " + std::string(kDevice) + ": Is a device, not a file\n";
#ifndef _WIN32
  const char* fifoRefused = "zeb: Cannot open pipe.zeb: Is a FIFO, not a file\n";
  ASSERT_EQ(mkfifo((root / "lonely.zeb").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((root / "pipe.zeb").c_str(), 0600), 0);
  // Open both ways, this process is the FIFO's writer without waiting for a reader.
  const int fifo = open((root / "pipe.zeb").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifo, 0);
  const std::string bytes = ReadFileBytes(archive);
  ASSERT_EQ(write(fifo, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
#endif
  const std::string sep = kSeparator;
  // A volume set whose middle volume is gone: big.bin continues in it, z.txt comes after it.
  std::string noise(10000, 0);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 7 % 251);
  PutSource("big.bin", noise);
  PutSource("z.txt", "after the gap\n");
  Make({"-m0", "-v", "4000"}, "set.zeb", {"big.bin", "z.txt"});
  ASSERT_TRUE(fs::remove(archives / "set.part2.zeb"));
  const std::string set = (archives / "set.part1.zeb").string();
  // A stored entry of several copy buffers, written in several writes.
  const std::string big = WriteArchive(zebtest::SimpleArchive({Entry::File("first.txt", "done before"),
      Entry::File("big.bin", std::string(4 * kStoredCopyBuffer, 'z'))}), "big.zeb");
  // Large enough for the writer thread of `zeb x`.
  const std::string huge = WriteArchive(zebtest::SimpleArchive({Entry::File(
      "huge.bin", std::string(BackgroundWriter::kSmallestTakenInBuffers * BackgroundWriter::kBufferSize, 'h'))}),
      "huge.zeb");
  Entry secretEntry = Entry::File("s.txt", "classified");
  secretEntry.encryptPassword = "secret";
  secretEntry.unpackVersion = 36;
  secretEntry.salt = std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8};
  const std::string secret = WriteArchive(zebtest::SimpleArchive({secretEntry}), "secret.zeb");
  zebtest::BlockWriter w;
  w.Marker();
  zebtest::MainBlock main;
  main.flags = 0x0080;  // encrypted headers
  main.cryptVersion = 36;
  w.Main(main);
  w.EncryptHeaders("secret");
  w.File(Entry::File("hidden.txt", "x"));
  w.End({});
  const std::string locked = WriteArchive(w.Data(), "locked.zeb");
  const std::string addTo = (archives / "addto.zeb").string();
  fs::copy_file(second, addTo);
  // The maker's inputs: a file that does not fit under the file-size limit, an archive inside the
  // folder taken in, and (where the system has them) a link and names that differ in case.
  PutSource("f.txt", "some text to pack\n");
  PutSource("large.bin", std::string(256 * 1024, 'L'));
  PutSource("t/docs/d.txt", "d");
  fs::copy_file(second, root / "src" / "t" / "own.zeb");
#ifndef _WIN32
  PutSource("t/A.txt", "A");
  PutSource("t/a.txt", "a");
  fs::create_directory_symlink("docs", root / "src" / "t" / "link");
#endif
  PutSource("../later.txt", "a file where a folder is asked for");
  PutSource("../existing/other.txt", "old");

  ToolSetup closedPipe;
  closedPipe.closedOutputPipe = true;
  ToolSetup interrupt;
  interrupt.environment = {{"ZEB_TEST_BREAK_AFTER_WRITE", "3"}};
  ToolSetup smallDisk;
  smallDisk.fileSizeLimit = 64 * 1024;

  const std::string cannotOpen = "Cannot open nosuch.zeb: No such file or directory";
  const std::string testedLine = "Testing docs" + sep + "sub" + sep + "c.txt\n";
  const std::string listedLine = "  docs" + sep + "sub" + sep + "c.txt\n";
  const std::string ownOutput = "zeb: Leaving out t" + sep + "own.zeb: it is this archive's own output\n";
  const std::string notFound = "zeb: Cannot find t" + sep + "nosuch.txt\n";
  const std::string notCreated = "zeb: Cannot create nosuch" + sep + "new.zeb\n";
  const char* needsPassword = "needs a password and there is no terminal to ask for it: give it with -p @FILE, "
                              "--password-fd N, --password-env (reads ZEB_PASSWORD) or -p PASSWORD\n";
  const SwitchCase cases[] = {
      // Help on stdout with success, for every way of asking.
      {{}, 0, "Exit codes:\n", nullptr},
      {{"-h"}, 0, "  255  interrupted", nullptr},
      {{"--help"}, 0, "zeb x [SWITCHES] ARCHIVE [DEST [PATTERN...]]", nullptr},
      {{"help"}, 0, "--password-env", nullptr},
      {{"help", "x"}, 0, "  -c, -so ", nullptr},
      {{"x", "--help"}, 0, "  -o+ ", nullptr},
      {{"l", "ARC", "-h"}, 0, "  -j ", nullptr},
      {{"t", "--help"}, 0, "\"All OK\"", nullptr},
      {{"c", "--help"}, 0, "zeb c setup.exe", nullptr},
      {{"a", "--help"}, 0, "  -ow               make the archive anew instead of adding to it\n", nullptr},
      {{"--version"}, 0, "zeb 1.", nullptr},
      // After "--" a help switch is a name.
      {{"t", "--", "--help"}, 6, "", "Cannot open --help: "},
      // Usage errors: stderr only, with their own code.
      {{"q"}, 7, "", "zeb: unknown command 'q'\nRun 'zeb --help' for the commands.\n"},
      {{"help", "q"}, 7, "", "unknown command 'q'"},
      {{"x"}, 7, "", "usage: zeb x [SWITCHES] ARCHIVE [DEST [PATTERN...]]\n"},
      {{"l", "-k", "ARC"}, 7, "", "zeb: unknown switch -k\nusage: zeb l"},
      {{"t", "-o+", "ARC"}, 7, "", "unknown switch -o+"},
      {{"x", "-c", "-d", "out", "ARC"}, 7, "", "usage: zeb x"},
      {{"a", "-m9", "new.zeb", "f"}, 7, "", "-m9: the levels are 0 to 5"},
      {{"a", "-v", "5q", "new.zeb", "f"}, 7, "", "-v needs a size"},
      // A question without a terminal is a usage error that names the switch answering it.
      {{"x", "SECRET", "NEW"}, 7, nullptr, "zeb: s.txt needs a password", "Wrong password"},
      {{"l", "LOCKED"}, 7, "", needsPassword},
      {{"t", "LOCKED"}, 7, "", needsPassword},
      {{"c", "LOCKED"}, 7, "", needsPassword},
      {{"x", "ARC2", "EXISTING"}, 7, nullptr, "zeb: other.txt already exists and there is no terminal to ask whether to "
                                         "replace it: -y or -o+ replaces existing files, -o- keeps them\n"},
      // A missing archive fails alike in every command, naming the file and the reason.
      {{"l", "nosuch.zeb"}, 6, "", cannotOpen.c_str()},
      {{"t", "nosuch.zeb"}, 6, "", cannotOpen.c_str()},
      {{"x", "nosuch.zeb", "out"}, 6, "", cannotOpen.c_str()},
      {{"x", "-c", "nosuch.zeb"}, 6, "", cannotOpen.c_str()},
      {{"c", "nosuch.zeb"}, 6, "", cannotOpen.c_str()},
      {{"l", "ARC", "nosuch.zeb"}, 6, "", cannotOpen.c_str()},
      // So does a missing volume in the middle of a set, with what it left undone.
      {{"x", "SET", "NEW"}, 6, nullptr, "set.part2.zeb is missing: the entry that continues in it was not extracted, "
                                        "and the entries after it were not reached"},
      {{"t", "SET"}, 6, "", "set.part2.zeb is missing: the entry that continues in it was not tested", "entries failed"},
      {{"l", "SET"}, 6, nullptr, "set.part2.zeb is missing: its entries and those after it are not listed",
       "no end block"},
      // Patterns that match nothing are named.
      {{"x", "ARC", "NEW", "docs/*.md5"}, 1, "", "zeb: No files matched: 'docs/*.md5'\n"},
      {{"x", "-c", "ARC", "nosuch*"}, 1, "", "zeb: No files matched: 'nosuch*'\n"},
      {{"t", "-n", "nosuch", "-n", "*.md5", "ARC"}, 1, "", "zeb: No files matched: 'nosuch' '*.md5'\n"},
      // A destination that cannot be made, before anything is extracted.
      {{"x", "ARC", "later.txt"}, 9, "", "zeb: Cannot create folder later.txt: a file of that name is in the way\n"},
      {{"x", "ARC", "later.txt"}, 9, "", "zeb: the operand after the archive is the destination; to extract "
                                          "later.txt into the current folder: zeb x "},
      // A test ends with a summary; per-entry lines only with -v; -q leaves the summary out.
      {{"t", "ARC"}, 0, "All OK\n", nullptr},
      {{"t", "-q", "ARC"}, 0, "", nullptr},
      {{"t", "ARC", "-v"}, 0, testedLine.c_str(), nullptr, "Extracting"},
      {{"t", "ARC", "ARC2"}, 0, "All OK\n", nullptr},
      {{"x", "-q", "ARC", "out"}, 0, "", nullptr},
      // Paths in this system's form; switches anywhere.
      {{"l", "ARC"}, 0, listedLine.c_str(), nullptr},
      {{"l", "ARC", "-q", "ARC2"}, 0, "  other.txt\n", nullptr},
      {{"l", "-j", "ARC", "ARC2"}, 0, "}\n]\n", nullptr},
      {{"a", "-r", "t/own.zeb", "t"}, 0, nullptr, ownOutput.c_str(), nullptr, {}, "src"},
      {{"a", "NEWARC", "t/nosuch.txt", "f.txt"}, 1, nullptr, notFound.c_str(), nullptr, {}, "src"},
      {{"a", "-r", "NEWARC", "t"}, 0, nullptr, "zeb: Leaving out t/link: a link to a folder", nullptr, {}, "src",
       nullptr, true},
      {{"a", "-r", "NEWARC", "t"}, 0, nullptr, "zeb: t/A.txt and t/a.txt differ only in case", nullptr, {}, "src",
       nullptr, true},
      // Unix modes as ls -l shows them; a Windows entry keeps its attribute letters; JSON keeps
      // the number.
      {{"l", "UNIX"}, 0, "\ndrwxr-xr-x ", nullptr},
      {{"l", "UNIX"}, 0, "\n-rwxr-xr-x ", nullptr},
      {{"l", "UNIX"}, 0, "\nlrwxrwxrwx ", nullptr},
      {{"l", "UNIX"}, 0, "\ndrwxrwxrwt ", nullptr},
      {{"l", "UNIX"}, 0, "\n-rwSr-s--- ", nullptr},
      {{"l", "ARC2"}, 0, "\n....A      ", nullptr},
      {{"l", "-j", "UNIX"}, 0, "\"attributes\": 33261,", nullptr},
      // The data of the selected entries and nothing else on stdout.
      {{"x", "-c", "ARC", "docs/a.txt", "top.txt"}, 0, "alpha\ntop\n", nullptr},
      {{"x", "-so", "ARC", "docs/*.md"}, 0, "beta\n", nullptr},
      // A reader that stops early: quiet, with the command's own code; only data counts as lost.
      {{"x", "-c", "BIG"}, 5, "", "zeb: standard output was closed by its reader: the data written there is "
                                  "incomplete\n", nullptr, closedPipe},
      {{"l", "ARC"}, 0, "", nullptr, nullptr, closedPipe},
      {{"t", "-v", "ARC"}, 0, "", nullptr, nullptr, closedPipe},
      {{"x", "ARC", "NEW"}, 0, "", nullptr, nullptr, closedPipe},
      {{"--help"}, 0, "", nullptr, nullptr, closedPipe},
      // Ctrl+C in the middle of a file: the file goes, and the message says so.
      {{"x", "BIG", "NEW"}, 255, "Extracting big.bin\n", "zeb: Interrupted: the unfinished big.bin was removed\n",
       nullptr, interrupt, "", "NEW/big.bin"},
      // A full disk under an extracted file: the file goes, and the message says so.
      {{"x", "BIG", "NEW"}, 5, nullptr, "zeb: Write error in the file big.bin. Probably the disk is full\n"
                                        "zeb: the unfinished big.bin was removed\n",
       nullptr, smallDisk, "", "NEW/big.bin", true},
      // The same when the file is written on the writer thread: the failure is told on the run's.
      {{"x", "HUGE", "NEW"}, 5, nullptr, "zeb: Write error in the file huge.bin. Probably the disk is full\n"
                                         "zeb: the unfinished huge.bin was removed\n",
       nullptr, smallDisk, "", "NEW/huge.bin", true},
      // The maker: what was added to an archive, a full disk, an archive that cannot be created.
      {{"a", "ADDTO", "f.txt"}, 0, "1 files, 0 folders, 18 bytes added, 1 kept, 0 replaced: the archive holds 2 "
                                   "entries in ", nullptr, nullptr, {}, "src"},
      {{"a", "-m0", "NEWARC", "large.bin"}, 5, "", "zeb: Cannot write ", nullptr, smallDisk, "src", "NEWARC", true},
      {{"a", "nosuch/new.zeb", "f.txt"}, 9, "", notCreated.c_str(), nullptr, {}, "src"},
      {{"a", "-sfx=nosuch.exe", "NEWARC", "f.txt"}, 6, "", "zeb: Cannot open the module nosuch.exe\n", nullptr, {},
       "src", "NEWARC"},
      // Archives are plain files: a device is refused by every command, at once and alike.
      {{"l", kDevice}, 6, "", deviceRefused.c_str()},
      {{"t", kDevice}, 6, "", deviceRefused.c_str()},
      {{"x", kDevice, "out"}, 6, "", deviceRefused.c_str()},
      {{"c", kDevice}, 6, "", deviceRefused.c_str()},
      {{"a", kDevice, "ARC"}, 6, "", deviceRefused.c_str()},
#ifndef _WIN32
      // So is a FIFO, though a writer holds it open with an archive's bytes waiting in it (it
      // was read, and ended with code 2 and no word), and one with no writer (whose open waited
      // for ever).
      {{"l", "pipe.zeb"}, 6, "", fifoRefused},
      {{"t", "pipe.zeb"}, 6, "", fifoRefused},
      {{"x", "pipe.zeb", "out"}, 6, "", fifoRefused},
      {{"x", "-c", "pipe.zeb"}, 6, "", fifoRefused},
      {{"c", "pipe.zeb"}, 6, "", fifoRefused},
      {{"a", "pipe.zeb", "ARC"}, 6, "", fifoRefused},
      {{"l", "lonely.zeb"}, 6, "", "zeb: Cannot open lonely.zeb: Is a FIFO, not a file\n"},
      {{"a", "lonely.zeb", "ARC"}, 6, "", "zeb: Cannot open lonely.zeb: Is a FIFO, not a file\n"},
      // As an input to pack it is left out, with a word, and the rest is packed.
      {{"a", "-q", "made.zeb", "ARC2", "pipe.zeb"}, 1, "", "zeb: Leaving out pipe.zeb: a FIFO, not a file\n"},
      {{"l", "made.zeb"}, 0, "  second.zeb\n", nullptr},
#endif
  };
  int row = 0;
  for (const SwitchCase& c : cases) {
    ++row;
    // NEW and NEWARC: a folder and an archive that are not there yet, one for each row.
    auto placeholder = [&](const std::string& a) -> std::string {
      if (a == "ARC") return archive;
      if (a == "ARC2") return second;
      if (a == "UNIX") return unixModes;
      if (a == "SET") return set;
      if (a == "BIG") return big;
      if (a == "HUGE") return huge;
      if (a == "SECRET") return secret;
      if (a == "LOCKED") return locked;
      if (a == "ADDTO") return addTo;
      if (a == "EXISTING") return (root / "existing").string();
      if (a == "NEW") return (root / ("new" + std::to_string(row))).string();
      if (a == "NEWARC") return (archives / ("new" + std::to_string(row) + ".zeb")).string();
      return a;
    };
    std::vector<std::string> arguments;
    std::string line;
    for (const std::string& a : c.arguments) {
      arguments.push_back(placeholder(a));
      line += a + " ";
    }
    SCOPED_TRACE("row " + std::to_string(row) + ": zeb " + line);
#ifdef _WIN32
    if (c.posixOnly) continue;
#endif
    ToolRun run = RunTool(arguments, root / c.folder, c.setup);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    if (c.outHas != nullptr && c.outHas[0] == 0) {
      EXPECT_EQ(run.out, "");
    } else if (c.outHas != nullptr) {
      EXPECT_TRUE(Contains(run.out, c.outHas)) << run.out;
    }
    if (c.errHas == nullptr) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_TRUE(Contains(run.err, c.errHas)) << run.err;
    }
    if (c.errLacks != nullptr) {
      EXPECT_FALSE(Contains(run.err, c.errLacks)) << run.err;
    }
    if (c.gone != nullptr) {
      const std::string gone = c.gone;
      const size_t slash = gone.find('/');
      const fs::path path = slash == std::string::npos
                                ? fs::path(placeholder(gone))
                                : fs::path(placeholder(gone.substr(0, slash))) / gone.substr(slash + 1);
      EXPECT_FALSE(fs::exists(path)) << path;
    }
  }
  // Exactly the data, and exactly the summary.
  EXPECT_EQ(RunTool({"x", "-c", archive, "docs/a.txt", "top.txt"}, root).out, "alpha\ntop\n");
  EXPECT_EQ(RunTool({"t", archive}, root).out, "All OK\n");
#ifndef _WIN32
  // Nothing took the waiting bytes, and nothing took the FIFOs' places.
  std::string left(bytes.size() + 1, '\0');
  EXPECT_EQ(read(fifo, &left[0], left.size()), static_cast<ssize_t>(bytes.size()));
  close(fifo);
  EXPECT_TRUE(fs::is_fifo(root / "pipe.zeb"));
  EXPECT_TRUE(fs::is_fifo(root / "lonely.zeb"));
#endif
}

TEST_F(ToolCli, VolumeSizesTakeTheUnitInEitherCaseWithAnOptionalB) {
  PutSource("f.txt", "some text to pack\n");
  for (const char* size : {"5MB", "5M", "5m", "5mb", "5120k", "5242880"}) {
    SCOPED_TRACE(size);
    ToolRun run = RunTool({"a", "-q", "-v", size, (archives / "sized.zeb").string(), "f.txt"}, root / "src");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");  // -q: no summary line
    fs::remove(archives / "sized.zeb");
    fs::remove(archives / "sized.part1.zeb");
  }
}

struct PatternCase {
  std::vector<std::string> patterns;
  Tree tree;
};

TEST_F(ToolCli, PatternsExtractOnlyTheMatchingEntries) {
  const PatternCase cases[] = {
      {{"top.txt"}, {{"top.txt", "top\n"}}},
      // A wildcard reaches into the folders below its own.
      {{"docs/*.txt"}, {{"docs", kDirMark}, {"docs/a.txt", "alpha\n"}, {"docs/sub", kDirMark},
                        {"docs/sub/c.txt", "gamma\n"}}},
      {{"*.md", "top.???"}, {{"docs", kDirMark}, {"docs/b.md", "beta\n"}, {"top.txt", "top\n"}}},
      // A folder takes its contents.
      {{"docs/sub"}, {{"docs", kDirMark}, {"docs/sub", kDirMark}, {"docs/sub/c.txt", "gamma\n"}}},
  };
  int run = 0;
  for (const PatternCase& c : cases) {
    const fs::path out = root / ("out" + std::to_string(run++));
    std::vector<std::string> arguments = {"x", archive, out.string()};
    arguments.insert(arguments.end(), c.patterns.begin(), c.patterns.end());
    SCOPED_TRACE(c.patterns[0]);
    ToolRun tool = RunTool(arguments, root);
    EXPECT_EQ(tool.exitCode, 0) << tool.err;
    EXPECT_EQ(TreeOf(out), c.tree);
  }
  // The same with -n, and -d for the destination.
  ToolRun tool = RunTool({"x", "-d", (root / "outn").string(), "-n", "top.txt", archive}, root);
  EXPECT_EQ(tool.exitCode, 0) << tool.err;
  EXPECT_EQ(TreeOf(root / "outn"), (Tree{{"top.txt", "top\n"}}));
}

// Every byte value, line breaks included, comes out unchanged: standard output is binary.
TEST_F(ToolCli, DataOnStandardOutputIsBinary) {
  std::string bytes;
  for (int i = 0; i < 512; ++i) bytes += static_cast<char>(i % 256);
  bytes += "\r\n\n\r";
  const std::string path = WriteArchive(zebtest::SimpleArchive({Entry::File("bin\\all.bin", bytes)}), "bytes.zeb");
  ToolRun run = RunTool({"x", "-c", path}, root);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.outBytes, bytes);
}

TEST_F(ToolCli, APatternThatMatchesNothingLeavesNoFolderBehind) {
  const fs::path out = root / "made" / "out";
  ToolRun run = RunTool({"x", archive, out.string(), "nosuch*"}, root);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_FALSE(fs::exists(out));
  // With -c nothing at all is written.
  ToolRun data = RunTool({"x", "-c", archive, "nosuch*"}, root);
  EXPECT_EQ(data.exitCode, 1);
  EXPECT_EQ(data.out, "");
}

TEST_F(ToolCli, SeveralArchivesExtractIntoOneDestination) {
  ToolRun run = RunTool({"x", "-d", dest.string(), archive, second, "-n", "*.txt", "-q"}, root);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(DestTree(), (Tree{{"docs", kDirMark}, {"docs/a.txt", "alpha\n"}, {"docs/sub", kDirMark},
                             {"docs/sub/c.txt", "gamma\n"}, {"other.txt", "other\n"}, {"top.txt", "top\n"}}));
}

TEST_F(ToolCli, AWrongPasswordStopsAtTheFirstEntryWithOneMessage) {
  PutSource("docs/a.txt", std::string(3000, 'a'));
  PutSource("docs/b.txt", std::string(3000, 'b'));
  PutSource("c.txt", std::string(3000, 'c'));
  for (bool solid : {false, true}) {
    SCOPED_TRACE(solid ? "solid" : "not solid");
    const std::string name = solid ? "solid.zeb" : "plain.zeb";
    std::vector<std::string> switches = {"-r", "-p", "right"};
    if (solid) switches.push_back("-s");
    Make(switches, name, {"docs", "c.txt"});
    const std::string path = (archives / name).string();

    const fs::path out = root / "new" / name;
    ToolRun run = RunTool({"x", "-p", "wrong", path, out.string()}, root);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(CountOf(run.err, "Wrong password for "), 1u) << run.err;
    EXPECT_FALSE(Contains(run.err, "CRC failed")) << run.err;
    EXPECT_FALSE(fs::exists(out)) << "an empty destination was left behind";

    ToolRun test = RunTool({"t", "-p", "wrong", path}, root);
    EXPECT_EQ(test.exitCode, 3);
    EXPECT_EQ(CountOf(test.err, "Wrong password for "), 1u) << test.err;
    EXPECT_FALSE(Contains(test.out, "All OK"));

    ToolRun right = RunTool({"x", "-p", "right", path, out.string()}, root);
    EXPECT_EQ(right.exitCode, 0) << right.err;
    EXPECT_EQ(TreeOf(out).size(), 4u);
  }
}

TEST_F(ToolCli, EncryptedNamesWithAWrongPasswordPrintNoEmptyTable) {
  PutSource("a.txt", "secret names\n");
  Make({"-hp", "right"}, "names.zeb", {"a.txt"});
  const std::string path = (archives / "names.zeb").string();
  for (bool json : {false, true}) {
    std::vector<std::string> arguments = {"l", "-p", "wrong", path};
    if (json) arguments.push_back("-j");
    ToolRun run = RunTool(arguments, root);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(Contains(run.err, "wrong password")) << run.err;
  }
  EXPECT_TRUE(Contains(RunTool({"l", "-p", "right", path}, root).out, "  a.txt\n"));
}

class ToolCliVolumes : public ToolCli {
 protected:
  // Stored, so that 10000 bytes need three volumes of 4000.
  void MakeSet() {
    std::string noise(10000, 0);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>(i * 7 % 251);
    PutSource("big.bin", noise);
    Make({"-m0", "-v", "4000"}, "set.zeb", {"big.bin"});
    ASSERT_TRUE(fs::exists(archives / "set.part3.zeb"));
    expected = {{"big.bin", noise}};
  }
  Tree expected;
};

TEST_F(ToolCliVolumes, AMiddleVolumeStartsFromTheFirst) {
  MakeSet();
  const std::string middle = (archives / "set.part2.zeb").string();
  ToolRun run = RunTool({"x", middle, dest.string()}, root);
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, "set.part2.zeb is not the first volume of its set: starting from ")) << run.err;
  EXPECT_EQ(DestTree(), expected);

  ToolRun list = RunTool({"l", middle}, root);
  EXPECT_EQ(list.exitCode, 0) << list.err;
  EXPECT_TRUE(Contains(list.out, "Volume 1: ")) << list.out;
  EXPECT_TRUE(Contains(list.out, "  1 files, 0 folders\n")) << list.out;
}

TEST_F(ToolCliVolumes, AMiddleVolumeWithoutTheFirstNamesIt) {
  MakeSet();
  fs::remove(archives / "set.part1.zeb");
  for (const char* command : {"x", "t", "l"}) {
    SCOPED_TRACE(command);
    ToolRun run = RunTool({command, (archives / "set.part3.zeb").string()}, root);
    EXPECT_EQ(run.exitCode, 6);
    EXPECT_TRUE(Contains(run.err, "is not the first volume of its set: start from ")) << run.err;
    EXPECT_TRUE(Contains(run.err, "set.part1.zeb, which is not there")) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(ToolCliVolumes, AMissingVolumeIsNamed) {
  MakeSet();
  fs::remove(archives / "set.part2.zeb");
  for (const char* command : {"l", "t"}) {
    SCOPED_TRACE(command);
    ToolRun run = RunTool({command, (archives / "set.part1.zeb").string()}, root);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(Contains(run.err, "The required volume is absent: ")) << run.err;
    EXPECT_TRUE(Contains(run.err, "set.part2.zeb")) << run.err;
  }
}

}  // namespace

#endif  // ZEB_TOOL_PATH
