#include "tests/support/NginxTest.h"

namespace Quorvel::Testing
{
void NginxTest::SetUp()
{
    if (!Nginx::Available())
        GTEST_SKIP() << "nginx is not installed (Debian package nginx-light)";
    nginx = std::make_unique<Nginx>(options);
    SetUpServed();
}
} // namespace Quorvel::Testing
