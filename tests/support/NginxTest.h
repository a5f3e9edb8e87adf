#pragma once

#include "tests/support/Nginx.h"

#include <gtest/gtest.h>

#include <memory>

namespace Quorvel::Testing
{
// A fixture for tests against Debian's nginx: the test is skipped when nginx
// is not installed; otherwise nginx is started with the options given to the
// constructor, and then the fixture's own SetUpServed() runs. A failure to
// start fails the test. nginx stops when the fixture goes.
class NginxTest : public ::testing::Test
{
protected:
    explicit NginxTest(Nginx::Options options = {}) : options(std::move(options)) {}

    void SetUp() final;
    // The fixture's own set-up, with nginx running.
    virtual void SetUpServed() {}

    std::unique_ptr<Nginx> nginx;

private:
    const Nginx::Options options;
};
} // namespace Quorvel::Testing
