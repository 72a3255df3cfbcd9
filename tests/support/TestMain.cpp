/*
 * Test entry point: isolates user directories, then runs every test.
 */
#include <gtest/gtest.h>

#include "support/TestSupport.h"

int main(int argc, char** argv)
{
    tidewell::test::isolateUserDirectories();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
