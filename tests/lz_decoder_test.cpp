#include <gtest/gtest.h>

#include "support/LzStreamBuilder.h"

TEST(LzDecoder, LiteralsAndAMatch) {
  LzStreamBuilder builder;
  builder.BeginFile(false);
  builder.Literals("abcdef", 6);
  builder.Match(10, 6);
  builder.EndFile();
  auto files = builder.Finish();
  auto outputs = UnpackEntries(files);
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(files[0].expected, outputs[0]);
  EXPECT_EQ(std::string(outputs[0].begin(), outputs[0].end()), "abcdefabcdefabcd");
}
