// The test program's entry. GoogleTest's own main announces itself on every start, and death
// tests start the program again for each child: the announcement would repeat through the output.
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
