// The spool between packing and writing: memory first, a temporary file beyond its limit, the
// same bytes back either way, and no temporary file left after Reset.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pack/Spool.h"
#include "support/ArchiveFiles.h"

namespace {

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> out(size);
  for (size_t i = 0; i < size; ++i) out[i] = uint8_t(i * 31 + (i >> 8));
  return out;
}

std::vector<uint8_t> ReadAll(Spool& spool, int piece) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(spool.Rewind());
  std::vector<uint8_t> buffer(piece);
  int got;
  while ((got = spool.Read(buffer.data(), piece)) > 0) out.insert(out.end(), buffer.begin(), buffer.begin() + got);
  EXPECT_EQ(got, 0);
  return out;
}

TEST(PackSpool, SameBytesInMemoryAndOverflowing) {
  zebtest::ArchiveFiles files;
  const std::string temp = files.PathOf("entry.spool");
  const std::vector<uint8_t> data = Pattern(10000);
  for (size_t limit : {size_t{1} << 20, size_t{4096}, size_t{0}}) {
    Spool spool(temp.c_str(), limit);
    // Uneven pieces, so the overflow happens in the middle of one.
    for (size_t at = 0; at < data.size();) {
      size_t n = std::min<size_t>(data.size() - at, 777);
      ASSERT_TRUE(spool.Append(data.data() + at, n));
      at += n;
    }
    EXPECT_EQ(spool.Size(), data.size());
    EXPECT_EQ(std::filesystem::exists(temp), limit < data.size()) << limit;
    EXPECT_EQ(ReadAll(spool, 1000), data) << limit;
    EXPECT_EQ(ReadAll(spool, 4096), data) << limit;  // read again after a rewind

    spool.Reset();
    EXPECT_FALSE(std::filesystem::exists(temp));
    EXPECT_EQ(spool.Size(), 0u);
    ASSERT_TRUE(spool.Append(data.data(), 10));
    EXPECT_EQ(ReadAll(spool, 4), std::vector<uint8_t>(data.begin(), data.begin() + 10));
  }
  EXPECT_FALSE(std::filesystem::exists(temp));
}

}  // namespace
