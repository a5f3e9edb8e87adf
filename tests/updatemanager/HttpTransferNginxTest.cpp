#include "updatemanager/src/HttpTransfer.h"

#include "tests/support/NginxTest.h"
#include "tests/support/TestServer.h"

#include <gtest/gtest.h>

#include <sstream>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

class HttpTransferAgainstNginx : public NginxTest
{
protected:
    void SetUpServed() override { WriteFile(nginx->WwwRoot() + "/setup.exe", content); }

    void Fetch(std::ostream& out)
    {
        transfer.Request(nginx->Url("/setup.exe"), {});
        while (transfer.HasMore())
            transfer.ReadChunk(out);
    }

    const std::string content = PatternBytes(3 * 1024 * 1024 + 123, 7);
    HttpTransfer transfer;
};

TEST_F(HttpTransferAgainstNginx, FetchesAFileWhole)
{
    std::ostringstream file;
    Fetch(file);

    EXPECT_EQ(transfer.Result(), TransferResult::Complete);
    EXPECT_EQ(transfer.ContentLength(), static_cast<int64_t>(content.size()));
    EXPECT_TRUE(file.str() == content);
}

TEST_F(HttpTransferAgainstNginx, ResumesAtAnOffset)
{
    const int64_t offset = 1000001;
    std::stringstream file;
    file << content.substr(0, offset);

    transfer.SetOffset(offset);
    Fetch(file);

    EXPECT_EQ(transfer.Result(), TransferResult::Complete);
    EXPECT_EQ(transfer.ContentLength(), static_cast<int64_t>(content.size()) - offset);
    EXPECT_EQ(transfer.Offset(), offset);
    EXPECT_DOUBLE_EQ(transfer.Progress(), 1.0);
    EXPECT_TRUE(file.str() == content);
}

TEST_F(HttpTransferAgainstNginx, AFileAlreadyWholeGetsTheNotSatisfiableAnswer)
{
    std::ostringstream rest;
    transfer.SetOffset(static_cast<int64_t>(content.size()));
    Fetch(rest);

    EXPECT_TRUE(transfer.IsOk());
    EXPECT_EQ(transfer.ContentLength(), 0);
    EXPECT_EQ(transfer.Result(), TransferResult::Complete);
    EXPECT_TRUE(rest.str().empty());
}

TEST_F(HttpTransferAgainstNginx, AnOffsetPastTheEndFails)
{
    std::ostringstream rest;
    transfer.SetOffset(static_cast<int64_t>(content.size()) + 10);
    Fetch(rest);

    EXPECT_FALSE(transfer.IsOk());
    EXPECT_EQ(transfer.Result(), TransferResult::Failed);
}
} // namespace
} // namespace Quorvel::Testing
