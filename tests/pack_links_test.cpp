// Links to folders under a folder the maker walks: left out by default, entered on request, and
// never followed round a loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/Links.h"
#include "support/PackFixture.h"

namespace {

namespace fs = std::filesystem;
using zebtest::PackSettings;

class PackLinks : public zebtest::PackFixture {
 protected:
  // False when this system makes no folder links (then the test is skipped).
  bool Link(const std::string& at, const std::string& target) {
    std::string why;
    return zebtest::MakeSymbolicLink(source / at, target, true, &why);
  }

  // Sorting takes the order of entries in the archive out of the comparison, so expected lists
  // must be written in sorted order too.
  std::vector<std::string> StoredNames(const std::string& archive) {
    std::vector<std::string> names;
    for (const FileHeader& header : ReadHeaders(ArchivePath(archive))) names.push_back(header.name);
    std::sort(names.begin(), names.end());
    return names;
  }

  // Counts notes, not occurrences: a note that holds the text twice still adds one.
  size_t NotesContaining(const std::string& text) const {
    return static_cast<size_t>(std::count_if(packLog.notes.begin(), packLog.notes.end(),
                                             [&](const std::string& n) { return n.find(text) != std::string::npos; }));
  }
};

TEST_F(PackLinks, LoopsAndFolderLinksNeverMultiplyTheTree) {
  MakeSource({{"tree", "<dir>"}, {"tree/a.txt", "a"}, {"tree/sub", "<dir>"}, {"tree/sub/b.txt", "b"},
              {"elsewhere", "<dir>"}, {"elsewhere/c.txt", "c"}});
  // Targets are relative to the folder holding the link: self1 and self2 point at tree itself,
  // sub/up climbs back to tree, and away leads out to elsewhere. The expected counts need all
  // four, so one failure skips the whole test.
  if (!Link("tree/self1", ".") || !Link("tree/self2", ".") || !Link("tree/sub/up", "..") ||
      !Link("tree/away", "../elsewhere")) {
    GTEST_SKIP() << "this system makes no folder links";
  }
  struct Case {
    const char* what;
    bool follow;
    std::vector<std::string> stored;
    size_t linkNotes;
    size_t loopNotes;
  };
  // Left out, the four links give four link notes. Followed, only away leads somewhere new and
  // brings in c.txt, while the other three each end in a loop note.
  const Case cases[] = {
      {"links left out", false, {"tree", "tree\\a.txt", "tree\\sub", "tree\\sub\\b.txt"}, 4, 0},
      {"links followed", true,
       {"tree", "tree\\a.txt", "tree\\away", "tree\\away\\c.txt", "tree\\sub", "tree\\sub\\b.txt"}, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case's counts must cover its own run only: the second expects 0 link notes where the
    // first expects 4.
    packLog.notes.clear();
    PackSettings settings;
    settings.followLinks = c.follow;
    const std::string name = std::string(c.follow ? "follow" : "plain") + ".zeb";
    EXPECT_EQ(Pack(settings, name, {"tree"}), 0);
    EXPECT_EQ(StoredNames(name), c.stored);
    EXPECT_EQ(NotesContaining("a link to a folder"), c.linkNotes);
    EXPECT_EQ(NotesContaining("leads back to a folder it lies in"), c.loopNotes);
  }
}

}  // namespace
