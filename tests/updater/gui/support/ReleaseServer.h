#pragma once

#include "tests/support/Md5.h"
#include "tests/support/TestServer.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Quorvel::Testing
{
// One published release of a product, as the resources server describes it.
struct Release
{
    std::string sku = "ABC";
    std::string version = "2.0";
    std::string installerName = "setup.exe";
    std::string installer;       // the installer file's bytes
    std::string checksum;        // empty: the installer's own MD5
    int64_t size = -1;           // negative: the installer's own size
    std::string platformMinVersion;
};

// A resources server on the test server: Publish answers the resources
// request for the release's SKU (type "soft", tag "latest"); the test then
// serves the installer at InstallerRoute in whatever way the case needs.
class ReleaseServer
{
public:
    void Publish(const Release& release);
    // The same answer, sent only once `ready` says so (asked every 10 ms,
    // for at most 60 s): the updater waits in its resources request.
    void Publish(const Release& release, std::function<bool()> ready);
    // Answers every resources request with a list that holds no product.
    void PublishNothing(const std::string& sku);
    // Serves the installer whole, with ranges.
    void ServeInstaller(const Release& release);

    std::string ResourcesRoute(const std::string& sku) const;
    std::string InstallerRoute(const Release& release) const;
    // "127.0.0.1:PORT": the form the updater's --server takes.
    std::string Host() const;

    TestServer server;

private:
    std::string Answer(const Release& release) const;
};

// A shell script that appends its arguments as one line to `marker` and
// exits with `exitCode`; a downloaded installer the platform can run.
std::string InstallerScript(const std::string& marker, int exitCode);
} // namespace Quorvel::Testing
