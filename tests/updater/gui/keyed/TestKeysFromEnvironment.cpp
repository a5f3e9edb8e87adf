// Linked only into updater_test_keys, the updater that end-to-end tests run
// with keys they made: before main, QUORVEL_TEST_PUBLIC_KEYS,
// QUORVEL_TEST_TIMESTAMP_KEYS and QUORVEL_TEST_ROOT_KEYS (keys joined by ';')
// replace the compiled-in trusted keys of their role. The updater users get
// is built without this file, so no environment can change what it trusts.

#include "updatemanager/src/TrustedKeys.h"

#include <boost/algorithm/string/split.hpp>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using Quorvel::UpdateManager::KeyRole;

void TakeKeys(const char* variable, KeyRole role)
{
    const char* keys = std::getenv(variable);
    if (keys == nullptr)
        return;
    std::vector<std::string> list;
    if (*keys != '\0')
        boost::algorithm::split(list, std::string(keys), [](char c) { return c == ';'; });
    Quorvel::UpdateManager::OverrideTrustedKeys(role, list);
}

bool TakeKeysFromEnvironment()
{
    TakeKeys("QUORVEL_TEST_PUBLIC_KEYS", KeyRole::Release);
    TakeKeys("QUORVEL_TEST_TIMESTAMP_KEYS", KeyRole::Timestamp);
    TakeKeys("QUORVEL_TEST_ROOT_KEYS", KeyRole::Root);
    return true;
}

const bool keysTaken = TakeKeysFromEnvironment();
} // namespace
