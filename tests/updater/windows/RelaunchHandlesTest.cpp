#include "platform/PathText.h"
#include "tests/support/TempDir.h"
#include "tests/updater/support/RelaunchProbe.h"

#include <gtest/gtest.h>

#include <boost/filesystem/path.hpp>

namespace Quorvel::Testing
{
namespace
{
// The probe holds a file of the C run-time open, which the run-time would
// hand to the product it starts; none but standard input, output and error
// may reach the product.
TEST(Relaunch, TheProductGetsNoDescriptorBeyondTheStandardThree)
{
    TempDir dir;
    const boost::filesystem::path record = dir.Path() / "descriptors.txt";
    const ProbeRun run =
        RunProbe({"--product-sku", "X", "--", std::string(TEST_BIN_DIR) + "/inherited_descriptors",
                  Quorvel::Platform::Utf8PathText(record)});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(AwaitRecord(record.string(), "end\n"), "end\n");
}
} // namespace
} // namespace Quorvel::Testing
