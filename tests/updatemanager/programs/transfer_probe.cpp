// Runs one transfer in a process of its own, so that the once-per-process TLS
// set-up can be tried with the trust a test gives it.
//
//   transfer_probe [--bundle PEMFILE] [--offset N] [--body FILE] URL
//
// --bundle replaces the compiled-in CA bundle with the file's text (an empty
// file gives an empty bundle). Prints one report line and exits with the
// transfer's result (0..5); 64 for a bad command line, 65 for a URL that
// cannot be parsed. Log lines go where QUORVEL_LOG_FILE says.
#include "updatemanager/src/HttpTransfer.h"
#include "updatemanager/src/ssl/CaBundle.h"
#include "updatemanager/src/ssl/SSLContextInitializer.h"

#include "common/CLog.h"

#include <Poco/Exception.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

using Quorvel::UpdateManager::HttpTransfer;

namespace
{
bool ReadText(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

int Usage()
{
    std::cerr << "usage: transfer_probe [--bundle PEMFILE] [--offset N] [--body FILE] URL\n";
    return 64;
}
} // namespace

int main(int argc, char** argv)
{
    std::string url;
    std::string bodyPath;
    int64_t offset = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--bundle" && hasValue)
        {
            std::string pem;
            if (!ReadText(argv[++i], pem))
                return Usage();
            Poco::Quorvel::CaBundle::SetPemText(pem);
        }
        else if (argument == "--offset" && hasValue)
            offset = std::stoll(argv[++i]);
        else if (argument == "--body" && hasValue)
            bodyPath = argv[++i];
        else if (url.empty() && argument.rfind("--", 0) != 0)
            url = argument;
        else
            return Usage();
    }
    if (url.empty())
        return Usage();

    Poco::Quorvel::SSLContextInitializer initializer;
    HttpTransfer transfer;
    transfer.SetOffset(offset);
    std::ostringstream body;
    try
    {
        transfer.Request(url, {});
    }
    catch (const Poco::SyntaxException& error)
    {
        std::cerr << error.displayText() << "\n";
        return 65;
    }
    while (transfer.HasMore())
        transfer.ReadChunk(body);
    if (!bodyPath.empty())
        std::ofstream(bodyPath, std::ios::binary) << body.str();

    // The words a final line would add, for the tests that read the log.
    if (!transfer.FailureCause().empty())
        CLog::Instance()->Write("web", LogError, "Failure cause: " + transfer.FailureCause());
    std::cout << "result=" << static_cast<int>(transfer.Result()) << " ok=" << transfer.IsOk()
              << " length=" << transfer.ContentLength() << " extension=" << transfer.Extension()
              << "\n";
    return static_cast<int>(transfer.Result());
}
