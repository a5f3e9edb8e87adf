// Linked only into updater_test_keys, the updater that end-to-end tests run
// with keys they made: before main, QUORVEL_TEST_PUBLIC_KEYS (keys joined by
// ';') replaces the compiled-in trusted keys. The updater users get is built
// without this file, so no environment can change what it trusts.

#include "updatemanager/src/TrustedKeys.h"

#include <boost/algorithm/string/split.hpp>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
bool TakeKeysFromEnvironment()
{
    const char* keys = std::getenv("QUORVEL_TEST_PUBLIC_KEYS");
    if (keys == nullptr)
        return false;
    std::vector<std::string> list;
    if (*keys != '\0')
        boost::algorithm::split(list, std::string(keys), [](char c) { return c == ';'; });
    Quorvel::UpdateManager::OverrideTrustedPublicKeys(list);
    return true;
}

const bool keysTaken = TakeKeysFromEnvironment();
} // namespace
