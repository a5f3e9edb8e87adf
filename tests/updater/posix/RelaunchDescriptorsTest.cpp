#include "tests/support/TempDir.h"
#include "tests/updater/support/RelaunchProbe.h"

#include <gtest/gtest.h>

namespace Quorvel::Testing
{
namespace
{
// The probe holds a file and a socket open without close-on-exec; none of
// them may reach the product.
TEST(Relaunch, TheProductGetsOnlyStandardInputOutputAndError)
{
    TempDir dir;
    const std::string record = dir / "fds.txt";
    const ProbeRun run = RunProbe(
        {"--product-sku", "X", "--", std::string(TEST_BIN_DIR) + "/open_descriptors", record});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadFile(record), "0\n1\n2\n");
}
} // namespace
} // namespace Quorvel::Testing
