// A plain build without the tests configures without GoogleTest.
#include <gtest/gtest.h>

#include "suite.h"

namespace vexmoor {

namespace {

TEST(Build, WithoutTestsNeedsNoGoogleTest) {
    std::string dir = MakeTempDir();
    RunResult r = RunCommandIn(
        dir, CMAKE_PROGRAM,
        {"-S", SourcePath(""), "-B", "build", "-DBUILD_TESTING=OFF", "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON"}, 240);
    EXPECT_EQ(r.status, 0) << r.err;
    // CMake names the switch as unused: nothing looked for GoogleTest.
    EXPECT_NE(r.err.find("Manually-specified variables were not used by the project:\n\n"
                         "    CMAKE_DISABLE_FIND_PACKAGE_GTest"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("CMake Error"), std::string::npos) << r.err;
    RemoveTree(dir);
}

}  // namespace

}  // namespace vexmoor
