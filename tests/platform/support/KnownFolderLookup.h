#pragma once

#include "platform/KnownFolders.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorvel::Testing
{
// The folder the platform names, expected to resolve.
inline std::string Lookup(Platform::KnownFolder folder)
{
    std::string path = "unchanged";
    EXPECT_TRUE(Platform::LookupKnownFolder(folder, path));
    return path;
}
} // namespace Quorvel::Testing
