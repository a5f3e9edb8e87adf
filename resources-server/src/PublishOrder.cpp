#include "resources-server/src/PublishOrder.h"

#include "resources-server/src/AnswerJson.h"

#include "updatemanager/release/Version.h"

#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace Quorvel::Tools
{
namespace
{
// Long enough for other publishes of large installers to finish their answers.
constexpr auto LockWait = std::chrono::seconds(120);
constexpr auto LockRetry = std::chrono::milliseconds(20);

std::string PublishedVersion(const boost::filesystem::path& answerPath)
{
    std::ifstream file(answerPath.c_str(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> entries;
    std::string error;
    if (!file || !ReadEntries(text, entries, error) || entries.empty())
        return "";
    try
    {
        boost::property_tree::ptree entry;
        std::istringstream stream(entries.front());
        boost::property_tree::read_json(stream, entry);
        return entry.get<std::string>("version", "");
    }
    catch (const boost::property_tree::ptree_error&)
    {
        return "";
    }
}
} // namespace

bool PublishOrder::Lock(const boost::filesystem::path& folder, Platform::ExclusiveFileLock& lock,
                        std::string& error)
{
    const std::string path = (folder / ".publish.lock").string();
    const auto deadline = std::chrono::steady_clock::now() + LockWait;
    for (;;)
    {
        const auto result = lock.TryAcquire(path);
        if (result == Platform::ExclusiveFileLock::Result::Acquired)
            return true;
        if (result == Platform::ExclusiveFileLock::Result::Failed)
        {
            error = "cannot create the lock file " + path;
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline)
        {
            error = "another publish into " + folder.string() + " holds " + path +
                    " for more than " + std::to_string(LockWait.count()) + " seconds";
            return false;
        }
        std::this_thread::sleep_for(LockRetry);
    }
}

bool PublishOrder::IsNotOlder(const boost::filesystem::path& answerPath, const std::string& sku,
                              const std::string& version, std::string& error)
{
    const std::string published = PublishedVersion(answerPath);
    if (published.empty() ||
        UpdateManager::ParseVersion(published) <= UpdateManager::ParseVersion(version))
        return true;
    error = "version " + version + " of " + sku + " is older than the published " + published +
            "; the answer is left as it is";
    return false;
}
} // namespace Quorvel::Tools
