#include "updatemanager/src/scanner/Scanner.h"

#include "common/CException.h"
#include "common/CLog.h"
#include "common/LogCategories.h"
#include "platform/TextConversion.h"
#include "updatemanager/release/JsonFile.h"
#include "updatemanager/src/scanner/Placeholders.h"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/exceptions.hpp>

#include <algorithm>
#include <memory>

namespace Quorvel::UpdateManager
{
namespace
{
namespace fs = boost::filesystem;
using boost::property_tree::ptree;
using Finders = std::vector<std::unique_ptr<VersionFinder>>;

constexpr const char* LogCategory = LogCategories::UpdateManager;
constexpr const char* NotInstalled = "not_installed";
constexpr int UnknownMacroLine = 180;

// Stands in for the macro where there is none, so the lookups that fall back to a macro need no
// null check and simply find nothing.
const ptree EmptyTree;

// A node with neither text nor children. The JSON values "", {} and [] all read as such a node, so
// GetInheritedText treats them like a missing member.
bool IsEmptyTree(const ptree& tree)
{
    return tree.data().empty() && tree.empty();
}

// Takes each field from the entry first and from the macro second. A product_id that does not
// convert to an integer counts as absent, so the macro's may take its place.
ProductKey ParseProductKey(const ptree& entry, const ptree& macro)
{
    boost::optional<int32_t> productId = entry.get_optional<int32_t>("product_id");
    if (!productId)
        productId = macro.get_optional<int32_t>("product_id");
    boost::optional<std::string> sku = entry.get_optional<std::string>("sku");
    if (!sku)
        sku = macro.get_optional<std::string>("sku");
    // Equal flags mean both or neither. The test runs on the merged values, so an entry with a sku
    // whose macro supplies a product_id is refused too.
    if (productId.has_value() == sku.has_value())
        throw boost::property_tree::ptree_error(
            "product requires product_id (int) OR sku (string).");

    ProductKey key;
    // A numeric id becomes its decimal text: product_id 42 and sku "42" give the same key when the
    // types match.
    key.sku = productId ? std::to_string(*productId) : *sku;
    boost::optional<std::string> type = entry.get_optional<std::string>("type");
    if (!type)
        type = macro.get_optional<std::string>("type");
    key.type = type ? *type : SoftType;
    return key;
}

// Puts `value` at a dotted path below `tree`, creating the missing parents
// and replacing the first child of the last name, as the tree library's
// put_child does; written out because put_child asserts on an empty path
// piece ("a.", "") in a debug build of the library.
void PutAtDottedPath(ptree& tree, const std::string& name, const ptree& value)
{
    ptree* node = &tree;
    size_t start = 0;
    for (;;)
    {
        const size_t dot = name.find('.', start);
        // For the last piece dot is npos, and the huge count that results is cut by substr to the
        // end of the name. With "a." the second round starts at the end of the text and yields an
        // empty piece, which is still a valid child name.
        const std::string piece = name.substr(start, dot - start);
        const auto found = node->find(piece);
        if (dot == std::string::npos)
        {
            // The assignment replaces the child's whole subtree, not just its text.
            if (found != node->not_found())
                found->second = value;
            else
                node->push_back(ptree::value_type(piece, value));
            return;
        }
        // Descends one level. For "a.b" the first round finds or creates "a", and the second
        // stores the value as its child "b".
        node = found != node->not_found() ? &found->second
                                          : &node->push_back(ptree::value_type(piece, ptree()))->second;
        start = dot + 1;
    }
}

// Cuts the text at semicolons and drops empty pieces: "a;;b;" gives "a" and "b", and an empty text
// gives an empty list.
std::vector<std::string> SplitUninstallers(const std::string& text)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// The fixed names are tested first, so a property called "name" or "type" cannot override them. A
// property must occur exactly once among the direct children; otherwise the token stays in the
// text.
bool ReplacementForToken(const std::string& token, const ProductDefinition& definition,
                         std::string& replacement)
{
    if (token == "name")
        replacement = definition.name;
    else if (token == "sku" || token == "product_id")
        replacement = definition.sku;
    else if (token == "type")
        replacement = definition.type;
    else if (definition.properties.count(token) == 1)
        replacement = definition.properties.find(token)->second.data();
    else
        return false;
    return true;
}

std::string ExpandProductPlaceholders(const std::string& text,
                                      const ProductDefinition& definition)
{
    return ExpandAngleTokens(text, [&definition](const std::string& token, std::string& replacement) {
        return ReplacementForToken(token, definition, replacement);
    });
}

// Product tokens are expanded before folder tokens, so a property may itself hold a folder token.
// With a property dir of "<pf64>/App", "<dir>/a.exe" first becomes "<pf64>/App/a.exe", and then
// <pf64> is resolved.
fs::path RulePath(const std::string& text, const ProductDefinition& definition)
{
    return fs::path(ExpandPathPlaceholders(ExpandProductPlaceholders(text, definition)));
}

// The children count by position, not by name: key text, file name and an optional subfolder. With
// two children the third text stays empty. The size check also keeps the index within the array of
// three.
void AddRegKeyRule(Finders& finders, const std::string& kind, const ptree& value)
{
    if (value.size() != 2 && value.size() != 3)
    {
        QUORVEL_LOG(LogCategory, LogWarning,
                    "Missing a string in RegkeyVersionFinder definition in json '" << kind << "'");
        return;
    }
    std::u16string texts[3];
    size_t index = 0;
    for (const auto& child : value)
    {
        if (!Platform::Utf8ToUtf16(child.second.data(), texts[index++]))
        {
            QUORVEL_LOG(LogCategory, LogWarning,
                        "Bad text in RegkeyVersionFinder definition in json '" << kind << "'");
            return;
        }
    }
    finders.push_back(std::make_unique<RegKeyVersionFinder>(texts[0], texts[1], texts[2]));
}

// The name of the rule's first member selects the finder, and any further members are ignored. A
// rule without children is skipped silently, an unknown kind with a warning.
void AddRule(Finders& finders, const ptree& rule, const ProductDefinition& definition)
{
    if (rule.empty())
        return;
    const std::string& kind = rule.front().first;
    const ptree& value = rule.front().second;
    if (kind == "file")
        finders.push_back(std::make_unique<FileVersionFinder>(RulePath(value.data(), definition)));
    else if (kind == "json")
        finders.push_back(std::make_unique<JsonVersionFinder>(RulePath(value.data(), definition)));
    else if (kind == "regkey")
        AddRegKeyRule(finders, kind, value);
    else
        QUORVEL_LOG(LogCategory, LogWarning, "Could not add Unknown Rule '" << kind << "'");
}

// The entry's list replaces the macro's as a whole, an empty one too.
void AddRules(Finders& finders, const std::string& listName, const ptree& entry,
              const ptree& macro, const ProductDefinition& definition)
{
    boost::optional<const ptree&> rules = entry.get_child_optional(listName);
    if (!rules)
        rules = macro.get_child_optional(listName);
    if (!rules)
        return;
    for (const auto& rule : *rules)
        AddRule(finders, rule.second, definition);
}

// Orders definitions by ProductKey. The sort and the search in FindProduct must both use this
// order, or lower_bound would miss stored products.
bool KeyLess(const ProductDefinition& a, const ProductDefinition& b)
{
    return ProductKey{a.sku, a.type} < ProductKey{b.sku, b.type};
}
} // namespace

Scanner::Scanner(std::string platform) : platform(std::move(platform))
{
}

bool Scanner::Load(const fs::path& path)
{
    // Reset before the first return, so after a missing file IsLoaded answers false although the
    // earlier products can still be looked up.
    loaded = false;
    boost::system::error_code error;
    const fs::file_status status = fs::status(path, error);
    // Here the state of the path could not be determined, which differs from a file known to be
    // absent. The earlier content stays in this case too.
    if (status.type() == fs::status_error)
        return false;
    if (!fs::exists(status))
    {
        QUORVEL_LOG(LogCategory, LogWarning,
                    "Could not find scanner definition file: " << path.string());
        return false;
    }
    // Done once the file is known to exist and before it is parsed, so a parse failure leaves the
    // scanner empty instead of holding old products.
    Clear();

    ptree tree;
    try
    {
        ReadJsonFile(path, tree);
    }
    catch (const boost::property_tree::ptree_error& parseError)
    {
        QUORVEL_LOG(LogCategory, LogError,
                    " Caught exception while parsing json file " << path.string() << ": "
                                                                 << parseError.what());
        return false;
    }
    try
    {
        ReadDefinitions(tree);
    }
    catch (...)
    {
        // An unknown macro ends the load half-way; what was read so far goes.
        Clear();
        throw;
    }
    // Has to follow the reading of the entries, which appends them in file order, and precede any
    // FindProduct.
    SortDefinitions();
    loaded = true;
    return true;
}

// ParseProductEntry creates a set for each entry it commits, even one without rules, so this also
// finds products that have nothing to search with.
bool Scanner::HasProduct(const ProductKey& key) const
{
    return finderSets.find(key) != finderSets.end();
}

// Searches with a probe that carries just the key fields and doubles as the answer for an unknown
// key. For entries with equal keys the first in file order is returned, but the finder set holds
// the rules of all of them.
ProductDefinition Scanner::FindProduct(const ProductKey& key)
{
    QUORVEL_LOG(LogCategory, LogInfo, "Searching for (" << key.sku << ", " << key.type << ")");
    ProductDefinition probe;
    probe.sku = key.sku;
    probe.type = key.type;
    const auto stored = std::lower_bound(definitions.begin(), definitions.end(), probe, KeyLess);
    // lower_bound gives the first definition that is not less than the probe, which may belong to
    // another product, so the key is compared again.
    if (stored == definitions.end() || stored->sku != key.sku || stored->type != key.type)
    {
        probe.localVersion = NotInstalled;
        return probe;
    }

    stored->localVersion = NotInstalled;
    const auto set = finderSets.find(key);
    if (set != finderSets.end())
    {
        bool exists = false;
        // The exists flag is dropped here, because the set already expresses absence by writing
        // "not_installed" into the version.
        set->second.FindVersion(stored->localVersion, exists);
        QUORVEL_LOG(LogCategory, LogInfo,
                    "Searching for " << key.sku << ", Found " << stored->name << "/"
                                     << stored->localVersion);
    }
    // Called after localVersion has its new value, so that the state is worked out from this
    // search and not from the previous one.
    stored->UpdateUninstallerState();
    return *stored;
}

// Leaves loaded and platform alone: Load manages the flag, and the platform is fixed at
// construction.
void Scanner::Clear()
{
    definitions.clear();
    finderSets.clear();
    selfKey = ProductKey();
    fileVersion.clear();
    macros.clear();
}

void Scanner::ReadDefinitions(const ptree& tree)
{
    try
    {
        fileVersion = tree.get<std::string>("version", "");
        if (boost::optional<const ptree&> self = tree.get_child_optional("self"))
            selfKey = ParseProductKey(*self, EmptyTree);
        // Copied into the member before any entry is read, since entries refer to macros by name.
        // When a name occurs twice, the later macro replaces the earlier.
        if (boost::optional<const ptree&> named = tree.get_child_optional("macros"))
            for (const auto& macro : *named)
                macros[macro.first] = macro.second;
        for (const auto& entry : tree.get_child("scanner"))
        {
            // Catches per entry so that one bad product does not stop the rest. The CException for
            // an unknown macro is not a ptree_error and passes through both handlers up to Load.
            try
            {
                ParseProductEntry(entry.second);
            }
            catch (const boost::property_tree::ptree_error& entryError)
            {
                QUORVEL_LOG(LogCategory, LogWarning,
                            "Bad scanner definition for product '"
                                << entry.second.get<std::string>("name", "")
                                << "': " << entryError.what());
            }
        }
    }
    catch (const boost::property_tree::ptree_error& treeError)
    {
        QUORVEL_LOG(LogCategory, LogError,
                    "'scanner' node not found in scanner definition file: " << treeError.what());
    }
}

// Everything is read into locals first and committed at the end, so an
// entry that fails part-way leaves nothing behind.
void Scanner::ParseProductEntry(const ptree& entry)
{
    const std::string macroName = entry.get<std::string>("macro", "");
    const ptree* macro = &EmptyTree;
    if (!macroName.empty())
    {
        const auto found = macros.find(macroName);
        if (found == macros.end())
        {
            const std::string message = "Scanner definition file: Unknown macro " + macroName;
            QUORVEL_LOG(LogCategory, LogError, message);
            throw CException(message, SCANNER_SOURCE_PATH, UnknownMacroLine);
        }
        macro = &found->second;
    }

    const ProductKey key = ParseProductKey(entry, *macro);
    ProductDefinition definition;
    definition.sku = key.sku;
    definition.type = key.type;
    boost::optional<std::string> name = entry.get_optional<std::string>("name");
    // The name is required: if the macro lacks it too, get throws and the entry is skipped.
    definition.name = name ? *name : macro->get<std::string>("name");
    boost::optional<bool> getResources = entry.get_optional<bool>("get_resources");
    if (!getResources)
        getResources = macro->get_optional<bool>("get_resources");
    definition.getResources = getResources.value_or(true);
    definition.localVersion = NotInstalled;
    // The macro's properties form the base and the entry's are laid over them. An entry property
    // "paths.bin" replaces just bin below paths and keeps its siblings.
    if (boost::optional<const ptree&> properties = macro->get_child_optional("properties"))
        definition.properties = *properties;
    if (boost::optional<const ptree&> properties = entry.get_child_optional("properties"))
        for (const auto& property : *properties)
            PutAtDottedPath(definition.properties, property.first, property.second);
    // The inherited texts may contain product tokens, so name, sku, type and properties must be
    // filled in before this point.
    definition.uninstallers =
        SplitUninstallers(GetInheritedText("uninstaller", entry, *macro, definition));
    definition.uninstallerMinVersion =
        GetInheritedText("uninstaller_min_version", entry, *macro, definition);
    definition.prefsPath = GetInheritedText("prefs_path", entry, *macro, definition);
    definition.UpdateUninstallerState();

    // The platform's own list goes in first because the set stops at the first finder that
    // answers. For platform "win" that is "rules_win", then "rules". Each list is inherited
    // separately, so one can come from the entry and the other from the macro.
    Finders finders;
    if (!platform.empty())
        AddRules(finders, "rules_" + platform, entry, *macro, definition);
    AddRules(finders, "rules", entry, *macro, definition);

    definitions.push_back(std::move(definition));
    // A second entry with the same key gets the existing set and appends to it, so the size logged
    // below then counts the rules of both.
    VersionFinderSet& set = finderSets[key];
    for (std::unique_ptr<VersionFinder>& finder : finders)
        set.Add(std::move(finder));
    QUORVEL_LOG(LogCategory, LogInfo,
                set.Size() << " scan rules to find (" << key.sku << "," << key.type << ")");
}

std::string Scanner::GetInheritedText(const char* word, const ptree& entry, const ptree& macro,
                                      const ProductDefinition& definition) const
{
    boost::optional<const ptree&> member = entry.get_child_optional(word);
    // An empty member falls back to the macro here, unlike an empty rule list, which replaces the
    // macro's.
    if (!member || IsEmptyTree(*member))
        member = macro.get_child_optional(word);
    if (!member || IsEmptyTree(*member))
        return std::string();
    boost::optional<const ptree&> perPlatform;
    if (!platform.empty())
        perPlatform = member->get_child_optional(platform);
    // A member may be a plain text or an object with one text per platform. For {"win": "a"} and
    // platform "win" the result is "a"; for another platform it is the object's own text, which is
    // empty, and the macro is not asked again.
    const std::string text =
        perPlatform && !IsEmptyTree(*perPlatform) ? perPlatform->data() : member->data();
    // Folder tokens go first here, the reverse of RulePath, so a folder token that comes in
    // through a property value stays as written.
    return ExpandProductPlaceholders(ExpandPathPlaceholders(text), definition);
}

void Scanner::SortDefinitions()
{
    // Stable, so entries with equal keys keep their file order.
    std::stable_sort(definitions.begin(), definitions.end(), KeyLess);
    // Sorting has put equal keys side by side, so comparing neighbours is enough. Only the first
    // pair is logged, and the duplicates stay in the list.
    const auto duplicate = std::adjacent_find(
        definitions.begin(), definitions.end(),
        [](const ProductDefinition& a, const ProductDefinition& b) {
            return a.sku == b.sku && a.type == b.type;
        });
    if (duplicate != definitions.end())
        QUORVEL_LOG(LogCategory, LogError,
                    "Duplicate product in scanner file! " << "sku: " << duplicate->sku
                                                          << " type: " << duplicate->type);
}
} // namespace Quorvel::UpdateManager
