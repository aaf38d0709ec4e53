#include <gtest/gtest.h>

// One main for every test program, so that areas can share set-up later.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
