// How a solid archive's files are ordered and cut into groups, from their first bytes and sizes.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pack/SolidGroups.h"

namespace {

EntryKind KindOf(const std::string& head) {
  return ClassifyHead(reinterpret_cast<const uint8_t*>(head.data()), head.size());
}

TEST(SolidGroups, KindsComeFromTheFirstBytes) {
  struct Case {
    const char* what;
    std::string head;
    EntryKind kind;
  };
  std::string oneInHundred(99, 'a');
  oneInHundred += '\x01';
  std::string twoInHundred = oneInHundred;
  twoInHundred[0] = '\x02';
  const Case cases[] = {
      {"Windows program", std::string("MZ\x90\0\x03\0\0\0", 8), EntryKind::kProgram},
      {"ELF program", std::string("\x7f" "ELF\x02\x01\x01\0", 8), EntryKind::kProgram},
      {"gzip", std::string("\x1f\x8b\x08\0\0\0\0\0", 8), EntryKind::kPacked},
      {"PNG", std::string("\x89PNG\r\n\x1a\n", 8), EntryKind::kPacked},
      {"zip", std::string("PK\x03\x04\x14\0", 6), EntryKind::kPacked},
      {"text with tabs and line breaks", "line one\r\n\tline two\n\f", EntryKind::kText},
      {"UTF-8 text", "gr\xc3\xbc\xc3\x9f dich\n", EntryKind::kText},
      {"one control byte in a hundred", oneInHundred, EntryKind::kText},
      {"two control bytes in a hundred", twoInHundred, EntryKind::kOther},
      {"binary records", std::string("\0\0\0\x01\0\0\0\x02\0\0\0\x03", 12), EntryKind::kOther},
      {"empty", "", EntryKind::kText},
      {"MZ alone is too short for no kind", "M", EntryKind::kText},
  };
  for (const Case& c : cases) EXPECT_EQ(KindOf(c.head), c.kind) << c.what;
}

struct Planned {
  std::vector<std::vector<size_t>> groups;  // file indices of each group
  std::vector<EntryKind> kinds;
};

Planned Plan(const std::vector<EntryKind>& kinds, const std::vector<uint64_t>& sizes,
             uint64_t limit) {
  SolidPlan plan = PlanSolidGroups(kinds.data(), sizes.data(), kinds.size(), limit);
  Planned result;
  size_t next = 0;
  for (const SolidGroup& g : plan.groups) {
    EXPECT_EQ(g.first, next);  // groups cover the order without gaps
    next = g.first + g.count;
    std::vector<size_t> files(plan.order.begin() + g.first, plan.order.begin() + g.first + g.count);
    result.groups.push_back(files);
    result.kinds.push_back(g.kind);
  }
  EXPECT_EQ(next, kinds.size());
  return result;
}

constexpr EntryKind T = EntryKind::kText, O = EntryKind::kOther, P = EntryKind::kProgram,
                    Z = EntryKind::kPacked;

// Kinds in a fixed order, name order within a kind, packed data by size (equal sizes keep name
// order), and without a limit one group per kind.
TEST(SolidGroups, FilesAreGroupedByKindInNameOrderAndPackedDataBySize) {
  Planned p = Plan({Z, P, T, O, T, Z, P, Z}, {300, 10, 10, 10, 10, 100, 10, 300}, 0);
  ASSERT_EQ(p.groups.size(), 4u);
  EXPECT_EQ(p.groups[0], (std::vector<size_t>{2, 4}));
  EXPECT_EQ(p.groups[1], (std::vector<size_t>{3}));
  EXPECT_EQ(p.groups[2], (std::vector<size_t>{1, 6}));
  EXPECT_EQ(p.groups[3], (std::vector<size_t>{5, 0, 7}));
  EXPECT_EQ(p.kinds, (std::vector<EntryKind>{T, O, P, Z}));
}

// A kind larger than the limit is cut into as many groups as the limit asks for, of about equal
// size, never splitting a file; a kind within the limit stays whole.
TEST(SolidGroups, AKindLargerThanTheLimitIsCutIntoGroupsOfAboutEqualSize) {
  struct Case {
    const char* what;
    std::vector<uint64_t> sizes;
    uint64_t limit;
    std::vector<size_t> groupSizes;
  };
  const Case cases[] = {
      {"within the limit", {40, 40, 20}, 100, {3}},
      {"exactly the limit", {50, 50}, 100, {2}},
      {"just over: two halves", {30, 30, 30, 30}, 100, {2, 2}},
      {"three groups", {10, 10, 10, 10, 10, 10, 10, 10, 10}, 40, {3, 3, 3}},
      {"a file larger than the limit", {10, 500, 10, 10}, 100, {2, 2}},
  };
  for (const Case& c : cases) {
    std::vector<EntryKind> kinds(c.sizes.size(), P);
    Planned p = Plan(kinds, c.sizes, c.limit);
    std::vector<size_t> sizes;
    for (const auto& g : p.groups) sizes.push_back(g.size());
    EXPECT_EQ(sizes, c.groupSizes) << c.what;
  }
}

}  // namespace
