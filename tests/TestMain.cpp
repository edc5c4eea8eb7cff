// The test program's entry. GoogleTest's own main announces itself on every start, and death
// tests start the program again for each child: the announcement would repeat through the output.
#include <gtest/gtest.h>

#include "host/ErrorReporter.h"

namespace {

// A failure that ended one test's run is the process's until it is reset: no test may find the
// run of the one before it ended.
class FreshErrorReporter : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { Errors().Reset(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshErrorReporter);
  return RUN_ALL_TESTS();
}
