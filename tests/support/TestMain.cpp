#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// One main for every test program, so that areas can share set-up later.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // PoCL's device threads may still be building a kernel for a new work-group
    // size when the process ends; its compiler then fails inside exit-time
    // destruction and aborts a program whose tests all passed. Programs that
    // run OpenCL on PoCL (their ctest environment sets this) end without
    // running static destructors.
    const char* quickExit = std::getenv("DOVRIN_TEST_QUICK_EXIT");
    if (quickExit && quickExit[0] == '1') {
        std::fflush(nullptr);
        std::_Exit(result);
    }
    return result;
}
