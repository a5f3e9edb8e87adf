// The test programs' entry: paths are UTF-8, as in the programs under test.
#include "platform/PathText.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    Quorvel::Platform::UseUtf8Paths();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
