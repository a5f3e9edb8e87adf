#pragma once

#include "platform/Registry.h"

#include <boost/filesystem/path.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Quorvel::UpdateManager
{
// Answers which version of a product is installed. FindVersion writes the
// version it found into `version` and returns true; `exists` tells whether
// the thing it looks at is present at all.
class VersionFinder
{
public:
    virtual ~VersionFinder() = default;
    virtual bool FindVersion(std::string& version, bool& exists) = 0;
};

// The version resource of an executable file.
class FileVersionFinder : public VersionFinder
{
public:
    explicit FileVersionFinder(boost::filesystem::path filePath);
    bool FindVersion(std::string& version, bool& exists) override;

protected:
    boost::filesystem::path filePath;
};

// The top-level "version" member of a JSON file.
class JsonVersionFinder : public FileVersionFinder
{
public:
    using FileVersionFinder::FileVersionFinder;
    bool FindVersion(std::string& version, bool& exists) override;
};

// The version resource of a file whose folder a registry value names.
class RegKeyVersionFinder : public VersionFinder
{
public:
    RegKeyVersionFinder(const std::u16string& keyText, std::u16string fileName,
                        std::u16string subFolder);
    bool FindVersion(std::string& version, bool& exists) override;

private:
    std::u16string keyPath;
    std::u16string valueName;
    std::u16string fileName;
    std::u16string subFolder;
};

// Asks its finders in order; the first answer wins.
class VersionFinderSet : public VersionFinder
{
public:
    void Add(std::unique_ptr<VersionFinder> finder);
    size_t Size() const { return finders.size(); }
    bool FindVersion(std::string& version, bool& exists) override;

private:
    std::vector<std::unique_ptr<VersionFinder>> finders;
};

// Replaces <pf86>, <pf64>, <data> and <user> by their folders (no trailing
// separator); a token whose folder cannot be found, and any other token,
// stays as it is.
std::string ExpandPathPlaceholders(const std::string& text);

// The file's fixed version as "A.B.C.D". A and B, the two words of the most
// significant part, keep only their low 8 bits. False, and `version`
// untouched, when the file has no readable version information.
bool ReadFileVersion(const boost::filesystem::path& path, std::string& version);

// The predefined root that a key path starts with (HKEY_CURRENT_USER,
// HKEY_LOCAL_MACHINE or HKEY_CLASSES_ROOT, in any case); none, with an error
// line, for any other start.
std::optional<Platform::RegistryRoot> RegistryRootFor(const std::u16string& keyPath);

// A plain string value (REG_SZ) of root\subKey as narrow text. Fails for a
// missing key or value, any other type, and a value that needs more than
// 4096 bytes as UTF-16 with its terminating NUL.
std::optional<std::string> ReadRegistryString(Platform::RegistryRoot root,
                                              const std::u16string& subKey,
                                              const std::u16string& valueName,
                                              Platform::RegistryView view);
} // namespace Quorvel::UpdateManager
