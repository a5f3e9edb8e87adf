// The sample systemd unit in deploy/: its command lines, with the unit's
// paths and address turned into a temporary folder and a free loopback port,
// start the server as the unit would (the nginx file is loaded by every nginx
// test through tests/support/Nginx).
#include "tests/resources-server/support/ReleaseFixture.h"
#include "tests/resources-server/support/ToolProcess.h"

#include "tests/support/TestCertificates.h"

#include <boost/algorithm/string/split.hpp>

#include <sstream>

namespace Quorvel::Testing
{
namespace
{
const std::string Unit = std::string(TEST_SOURCE_DIR) + "/../deploy/resources-server.service";

// The arguments after the program of each ExecStart line, the commented
// alternative ones included.
std::vector<std::vector<std::string>> ExecStartArguments(const std::string& unit)
{
    std::vector<std::vector<std::string>> commands;
    std::istringstream lines(unit);
    for (std::string line; std::getline(lines, line);)
    {
        const size_t at = line.find("ExecStart=/usr/bin/resources-server ");
        if (at == std::string::npos || line.find_first_not_of("# ") != at)
            continue;
        std::vector<std::string> words;
        const std::string command = line.substr(line.find(' ', at) + 1);
        boost::split(words, command, [](char c) { return c == ' '; });
        commands.push_back(words);
    }
    return commands;
}

// The credentials the unit has systemd load: name and source path.
std::vector<std::pair<std::string, std::string>> LoadedCredentials(const std::string& unit)
{
    std::vector<std::pair<std::string, std::string>> credentials;
    std::istringstream lines(unit);
    const std::string key = "LoadCredential=";
    for (std::string line; std::getline(lines, line);)
    {
        const size_t at = line.find(key);
        if (at == std::string::npos || line.find_first_not_of("# ") != at)
            continue;
        const std::string value = line.substr(at + key.size());
        const size_t colon = value.find(':');
        credentials.emplace_back(value.substr(0, colon),
                                 colon == std::string::npos ? "" : value.substr(colon + 1));
    }
    return credentials;
}

// A root-only key reaches a DynamicUser service only as a credential.
TEST(DeployFiles, TheHttpsCommandLineReadsItsFilesFromTheUnitsCredentials)
{
    const std::string unit = ReadFile(Unit);
    const auto credentials = LoadedCredentials(unit);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"fullchain.pem", "/etc/quorvel/fullchain.pem"}, {"privkey.pem", "/etc/quorvel/privkey.pem"}};
    EXPECT_EQ(credentials, expected);
    for (const auto& credential : credentials)
        EXPECT_NE(unit.find("%d/" + credential.first), std::string::npos)
            << credential.first;
    EXPECT_NE(unit.find("DynamicUser=yes"), std::string::npos);
}

TEST(DeployFiles, TheSystemdUnitsCommandLinesStartTheServer)
{
    TempDir temp;
    const CertificateFiles& certificate = TestCertificates::Shared().Localhost();
    const auto commands = ExecStartArguments(ReadFile(Unit));
    ASSERT_EQ(commands.size(), 2u) << "a plain and an HTTPS command line";
    for (auto arguments : commands)
    {
        const std::string shown = ::testing::PrintToString(arguments);
        for (auto& argument : arguments)
        {
            if (argument == "/srv/quorvel/releases")
                argument = temp.Path().string();
            if (argument == "0.0.0.0")
                argument = "127.0.0.1";
            if (argument == "%d/fullchain.pem")
                argument = certificate.certificate;
            if (argument == "%d/privkey.pem")
                argument = certificate.key;
        }
        ASSERT_GE(arguments.size(), 3u) << shown;
        ASSERT_EQ(arguments[0] + " " + arguments[1], "serve --folder") << shown;
        // ServerProcess gives the folder and a free port itself.
        std::vector<std::string> rest;
        for (size_t i = 3; i < arguments.size(); ++i)
        {
            if (arguments[i] == "--port")
                ++i;
            else
                rest.push_back(arguments[i]);
        }
        ServerProcess server(arguments[2], rest);
        EXPECT_NE(server.Port(), 0) << shown;
        EXPECT_EQ(server.Stop("TERM"), 0) << shown;
    }
}
} // namespace
} // namespace Quorvel::Testing
