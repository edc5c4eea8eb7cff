// The first volume's name, derived from any volume of a set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/VolumeSequence.h"

namespace {

struct FirstNameCase {
  const char* given;
  bool newNaming;
  std::vector<std::string> first;  // the candidates in order
};

TEST(FirstVolumeNames, Table) {
  const FirstNameCase cases[] = {
      {"set.part3.zeb", true, {"set.part1.zeb"}},
      {"set.part1.zeb", true, {"set.part1.zeb"}},
      {"dir/set.part07.zeb", true, {"dir/set.part01.zeb", "dir/set.part1.zeb"}},
      {"set.part10.zeb", true, {"set.part01.zeb", "set.part1.zeb"}},
      {"v2.1.part3.zeb", true, {"v2.1.part1.zeb"}},  // the counter, not the version
      {"set.z00", false, {"set.zeb"}},
      {"set.z17", false, {"set.zeb"}},
      {"set.zeb", false, {}},  // no number: nothing to derive
      {"set", false, {}},
  };
  for (const FirstNameCase& c : cases) {
    char first[kFirstVolumeNames][kNameSize];
    const size_t count = FirstVolumeNames(c.given, c.newNaming, first);
    std::vector<std::string> names(first, first + count);
    EXPECT_EQ(names, c.first) << c.given;
  }
}

}  // namespace
