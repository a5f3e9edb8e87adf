#include "tests/updatemanager/support/ScannerFixture.h"

#include "common/CException.h"
#include "platform/PathText.h"
#include "platform/TextConversion.h"
#include "updatemanager/src/scanner/Scanner.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PeBuilder.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>
#include <boost/property_tree/json_parser.hpp>
#include <gtest/gtest.h>

#include <sstream>

namespace Quorvel::Testing
{
namespace
{
using namespace UpdateManager;

// Writes the tree on one line, so that two trees can be compared as text, order of members
// included. A ptree holds values as text, so a number and a string come out alike.
std::string AsJson(const boost::property_tree::ptree& tree)
{
    std::ostringstream text;
    boost::property_tree::write_json(text, tree, false);
    return text.str();
}

boost::property_tree::ptree FromJson(const std::string& json)
{
    std::istringstream text(json);
    boost::property_tree::ptree tree;
    boost::property_tree::read_json(text, tree);
    return tree;
}

// The definition expected for a key without an entry. Tests for known products start from it and
// set the members that should differ, so a member they leave alone is checked against the struct's
// default.
ProductDefinition Bare(const std::string& sku, const std::string& type, const std::string& name)
{
    ProductDefinition definition;
    definition.sku = sku;
    definition.type = type;
    definition.name = name;
    definition.localVersion = "not_installed";
    return definition;
}

void ExpectSameDefinition(const ProductDefinition& actual, const ProductDefinition& expected)
{
    EXPECT_EQ(actual.sku, expected.sku);
    EXPECT_EQ(actual.type, expected.type);
    EXPECT_EQ(actual.name, expected.name);
    EXPECT_EQ(actual.localVersion, expected.localVersion);
    EXPECT_EQ(actual.uninstallers, expected.uninstallers);
    EXPECT_EQ(actual.uninstallerFound, expected.uninstallerFound);
    EXPECT_EQ(actual.uninstallerMinVersion, expected.uninstallerMinVersion);
    EXPECT_EQ(actual.uninstallerIndex, expected.uninstallerIndex);
    EXPECT_EQ(actual.extractFolder, expected.extractFolder);
    EXPECT_EQ(actual.getResources, expected.getResources);
    EXPECT_EQ(AsJson(actual.properties), AsJson(expected.properties));
    EXPECT_EQ(actual.prefsPath, expected.prefsPath);
}

TEST_F(ScannerFile, ReadsEveryMemberOfAnEntry)
{
    // 300 does not fit in eight bits: the version expected below starts with 300 - 256 = 44.
    WriteFile(Dir("app.exe"), PeBytes(300, 2, 1, 7));
    WriteFile(Dir("uninstall.exe"), "");
    // The first rule expands to Acme.exe, which was not written, so the search goes on to app.exe.
    ASSERT_TRUE(Load(R"({
        "version": "3",
        "scanner": [{
            "sku": "ABC", "type": "plugin", "name": "Alpha", "get_resources": false,
            "properties": {"vendor": "Acme", "flags": {"x": "1"}},
            "uninstaller": "$DIR/missing.exe;$DIR/uninstall.exe",
            "uninstaller_min_version": "40.0",
            "prefs_path": "<user>/prefs/<name>-<type>-<sku>",
            "rules_windows": [{"file": "$DIR/<vendor>.exe"}, {"file": "$DIR/app.exe"}]
        }]
    })"));
    EXPECT_TRUE(scanner.IsLoaded());
    EXPECT_TRUE(scanner.HasProduct({"ABC", "plugin"}));
    EXPECT_FALSE(scanner.HasProduct({"ABC", "soft"}));
    EXPECT_TRUE(log.Contains("2 scan rules to find (ABC,plugin)"));

    ProductDefinition expected = Bare("ABC", "plugin", "Alpha");
    expected.localVersion = "44.2.1.7";
    expected.uninstallers = {Dir("missing.exe"), Dir("uninstall.exe")};
    expected.uninstallerFound = true;
    expected.uninstallerIndex = 1;
    expected.uninstallerMinVersion = "40.0";
    expected.getResources = false;
    expected.properties = FromJson(R"({"vendor": "Acme", "flags": {"x": "1"}})");
    expected.prefsPath = KnownFolderText(KnownFolder::Profile) + "/prefs/Alpha-plugin-ABC";
    ExpectSameDefinition(scanner.FindProduct({"ABC", "plugin"}), expected);
    EXPECT_TRUE(log.Contains("Searching for (ABC, plugin)"));
    EXPECT_TRUE(log.Contains("Searching for ABC, Found Alpha/44.2.1.7"));
}

TEST_F(ScannerFile, EntriesInheritWhatTheyLackFromTheirMacro)
{
    WriteFile(Dir("M1.exe"), PeBytes(2, 0, 0, 1));
    ASSERT_TRUE(Load(R"({
        "macros": {
            "base": {
                "type": "firmware", "name": "From macro", "get_resources": false,
                "properties": {"a": "1", "b": {"c": "2", "e": "5"}},
                "uninstaller": ";$DIR/u1;;$DIR/u2;", "uninstaller_min_version": "1.0",
                "prefs_path": {"windows": "<data>/<name>", "mac": "/Library/x"},
                "rules_windows": [{"file": "$DIR/<sku>.exe"}]
            }
        },
        "scanner": [{"macro": "base", "sku": "M1", "uninstaller": "",
                     "properties": {"b.c": "3", "d": "4", "a": {"deep": "x"}}}]
    })"));
    ProductDefinition expected = Bare("M1", "firmware", "From macro");
    expected.localVersion = "2.0.0.1";
    // The entry's empty uninstaller text counts as lacking, so the macro's is used. Splitting
    // ";$DIR/u1;;$DIR/u2;" drops the empty parts and leaves two paths.
    expected.uninstallers = {Dir("u1"), Dir("u2")};
    expected.uninstallerMinVersion = "1.0";
    expected.getResources = false;
    // Properties are merged name by name, with a dotted name read as a path: "b.c" replaces 2 by 3
    // inside "b", and "e" stays. The entry's object for "a" must also remove the macro's text "1",
    // since write_json refuses a node with both a text and children.
    expected.properties = FromJson(R"({"a": {"deep": "x"}, "b": {"c": "3", "e": "5"}, "d": "4"})");
    expected.prefsPath = KnownFolderText(KnownFolder::ProgramData) + "/From macro";
    ExpectSameDefinition(scanner.FindProduct({"M1", "firmware"}), expected);
}

TEST_F(ScannerFile, AnEntrysOwnMembersWinOverItsMacro)
{
    WriteFile(Dir("macro.exe"), PeBytes(1, 1, 1, 1));
    WriteFile(Dir("entry.exe"), PeBytes(2, 2, 2, 2));
    // Both programs exist, so the version tells whose rule was tried first. E1 replaces
    // "rules_windows" but inherits "rules", as the two lists are taken over separately.
    ASSERT_TRUE(Load(R"({
        "macros": {"m": {"name": "Macro", "type": "firmware", "get_resources": false,
                         "uninstaller": "/macro/u", "prefs_path": "/macro/prefs",
                         "rules_windows": [{"file": "$DIR/macro.exe"}],
                         "rules": [{"file": "$DIR/macro.exe"}]}},
        "scanner": [
            {"macro": "m", "sku": "E1", "name": "Entry", "type": "soft", "get_resources": true,
             "uninstaller": "/entry/u", "prefs_path": {"windows": "/entry/prefs"},
             "rules_windows": [{"file": "$DIR/entry.exe"}]},
            {"macro": "m", "sku": "E2", "rules_windows": [], "rules": [],
             "get_resources": "maybe"}
        ]
    })"));
    ProductDefinition first = Bare("E1", "soft", "Entry");
    first.localVersion = "2.2.2.2";
    first.uninstallers = {"/entry/u"};
    first.prefsPath = "/entry/prefs";
    ExpectSameDefinition(scanner.FindProduct({"E1", "soft"}), first);
    EXPECT_TRUE(log.Contains("2 scan rules to find (E1,soft)")); // its own list, the macro's "rules"

    // Empty lists still replace the macro's; an unreadable boolean falls back to it.
    ProductDefinition second = Bare("E2", "firmware", "Macro");
    second.uninstallers = {"/macro/u"};
    second.getResources = false;
    second.prefsPath = "/macro/prefs";
    ExpectSameDefinition(scanner.FindProduct({"E2", "firmware"}), second);
    EXPECT_TRUE(log.Contains("0 scan rules to find (E2,firmware)"));
}

TEST_F(ScannerFile, FormsKeysFromAProductIdOrAnSku)
{
    // An id that can't be read as an int counts as absent: "abc" and 1.5 fall back to the SKU,
    // while 3000000000, above the 32-bit limit of 2147483647, leaves its entry without a key. An
    // entry's product_id together with its macro's sku counts as both given.
    ASSERT_TRUE(Load(R"({
        "macros": {"withSku": {"sku": "MS"}, "withType": {"type": "manual"}},
        "scanner": [
            {"product_id": 42, "name": "Number"},
            {"product_id": -7, "name": "Negative"},
            {"product_id": "abc", "sku": "S1", "name": "Unreadable id"},
            {"product_id": 1.5, "sku": "S2", "name": "Fraction"},
            {"sku": "", "name": "Empty sku"},
            {"sku": "T1", "type": "", "name": "Empty type"},
            {"macro": "withType", "sku": "T2", "name": "Macro type"},
            {"product_id": 7, "sku": "S3", "name": "Both"},
            {"macro": "withSku", "product_id": 8, "name": "Both inherited"},
            {"name": "Neither"},
            {"product_id": 3000000000, "name": "Too large"}
        ]
    })"));
    // A missing type becomes "soft", but a type given as an empty text stays empty.
    const std::pair<ProductKey, const char*> accepted[] = {
        {{"42", "soft"}, "Number"},          {{"-7", "soft"}, "Negative"},
        {{"S1", "soft"}, "Unreadable id"},   {{"S2", "soft"}, "Fraction"},
        {{"", "soft"}, "Empty sku"},         {{"T1", ""}, "Empty type"},
        {{"T2", "manual"}, "Macro type"},
    };
    for (const auto& [key, name] : accepted)
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(scanner.HasProduct(key));
        EXPECT_EQ(scanner.FindProduct(key).name, name);
    }
    // A refused entry is logged under its name, and the entries after it are still read.
    for (const char* name : {"Both", "Both inherited", "Neither", "Too large"})
        EXPECT_TRUE(log.Contains(std::string("Bad scanner definition for product '") + name +
                                 "': product requires product_id (int) OR sku (string)."))
            << name;
    EXPECT_FALSE(scanner.HasProduct({"7", "soft"}));
    EXPECT_FALSE(scanner.HasProduct({"S3", "soft"}));
    EXPECT_FALSE(scanner.HasProduct({"8", "soft"}));
}

TEST_F(ScannerFile, SkipsAnEntryWithoutAName)
{
    // The name may come from the entry or its macro; N2 has it in neither, and the message can
    // then show just an empty name. N3 comes last to prove that reading goes on.
    ASSERT_TRUE(Load(R"({"macros": {"m": {"type": "soft"}},
                         "scanner": [{"sku": "N1"}, {"macro": "m", "sku": "N2"}, {"sku": "N3", "name": "Ok"}]})"));
    EXPECT_EQ(log.Count("Bad scanner definition for product '': No such node (name)"), 2u);
    EXPECT_FALSE(scanner.HasProduct({"N1", "soft"}));
    EXPECT_FALSE(scanner.HasProduct({"N2", "soft"}));
    EXPECT_TRUE(scanner.HasProduct({"N3", "soft"}));
}

TEST_F(ScannerFile, SplitsUninstallersAndPicksThePlatformsText)
{
    // A member may be one text or an object with a text for each platform word. With an object the
    // word "windows" decides: U3 has no such member and gets an empty list, not the mac path.
    ASSERT_TRUE(Load(R"({"scanner": [
        {"sku": "U1", "name": "n", "uninstaller": ";;/a/u.exe;;;/b/u.exe;;"},
        {"sku": "U2", "name": "n", "uninstaller": {"windows": "/w/u.exe;/w/v.exe", "mac": "/m/u"}},
        {"sku": "U3", "name": "n", "uninstaller": {"mac": "/m/u"}},
        {"sku": "U4", "name": "n", "uninstaller": {"windows": "", "mac": "/m/u"}},
        {"sku": "U5", "name": "n", "uninstaller_min_version": {"windows": "2.0"}},
        {"sku": "U6", "name": "n", "uninstaller": ";;;"}
    ]})"));
    using List = std::vector<std::string>;
    // Splitting at ";" gives empty parts at the start, in the middle and at the end. They are
    // dropped and the order of the paths is kept.
    EXPECT_EQ(scanner.FindProduct({"U1", "soft"}).uninstallers, (List{"/a/u.exe", "/b/u.exe"}));
    EXPECT_EQ(scanner.FindProduct({"U2", "soft"}).uninstallers, (List{"/w/u.exe", "/w/v.exe"}));
    EXPECT_EQ(scanner.FindProduct({"U3", "soft"}).uninstallers, List{});
    EXPECT_EQ(scanner.FindProduct({"U4", "soft"}).uninstallers, List{});
    EXPECT_EQ(scanner.FindProduct({"U5", "soft"}).uninstallerMinVersion, "2.0");
    EXPECT_EQ(scanner.FindProduct({"U6", "soft"}).uninstallers, List{});
}

TEST_F(ScannerFile, AnotherPlatformWordChoosesItsOwnTextsAndRules)
{
    WriteFile(Dir("w.exe"), PeBytes(1, 0, 0, 0));
    WriteFile(Dir("l.exe"), PeBytes(2, 0, 0, 0));
    WriteFile(Dir("any.exe"), PeBytes(3, 0, 0, 0));
    const std::string json = R"({"scanner": [{"sku": "P", "name": "n",
        "prefs_path": {"windows": "/w", "linux": "/l"},
        "rules_windows": [{"file": "$DIR/w.exe"}], "rules_linux": [{"file": "$DIR/l.exe"}],
        "rules": [{"file": "$DIR/any.exe"}]}]})";
    Scanner linux("linux");
    ASSERT_TRUE(Load(json, linux));
    EXPECT_EQ(linux.FindProduct({"P", "soft"}).prefsPath, "/l");
    EXPECT_EQ(linux.FindProduct({"P", "soft"}).localVersion, "2.0.0.0");
    // An empty word selects neither platform list, which leaves "rules" and so any.exe.
    Scanner none("");
    ASSERT_TRUE(Load(json, none));
    EXPECT_EQ(none.FindProduct({"P", "soft"}).localVersion, "3.0.0.0");
    ASSERT_TRUE(Load(json));
    EXPECT_EQ(VersionOf("P"), "1.0.0.0");
    // The rules stay loaded and the disk is searched again, so removing w.exe is enough to move on
    // to the next rule.
    boost::filesystem::remove(Dir("w.exe"));
    EXPECT_EQ(VersionOf("P"), "3.0.0.0"); // "rules" come after the platform's own
}

TEST_F(ScannerFile, ExpandsProductPlaceholdersInRulePaths)
{
    // <product_id> expands to the SKU as well: for S the pattern
    // "<name>-<sku>-<type>-<product_id>" becomes N-S-firmware-S.
    for (const char* name : {"one", "N-S-firmware-S"})
        boost::filesystem::create_directories(folder.Path() / name);
    WriteFile(Dir("one/a.exe"), PeBytes(1, 0, 0, 1));
    WriteFile(Dir("N-S-firmware-S/d.exe"), PeBytes(1, 0, 0, 4));
    ASSERT_TRUE(Load(R"({"scanner": [
        {"sku": "A", "name": "n", "properties": {"edition": "one"}, "rules": [{"file": "$DIR/<edition>/a.exe"}]},
        {"sku": "S", "type": "firmware", "name": "N", "rules": [{"json": "$DIR/<name>-<sku>-<type>-<product_id>/v.json"},
                                                               {"file": "$DIR/<name>-<sku>-<type>-<product_id>/d.exe"}]}
    ]})"));
    EXPECT_EQ(VersionOf("A"), "1.0.0.1");
    EXPECT_EQ(VersionOf("S", "firmware"), "1.0.0.4");
}

TEST_F(ScannerFile, ExpandsPlaceholdersInTheirOrder)
{
    // Rule paths: product values first, then folders, so a property may name
    // a folder token. Inherited texts: folders first, so it may not. The
    // profile folder is the test's folder on Linux; on Windows it is the test
    // user's, whose name is not ASCII.
    ScopedEnvironment homeHere("HOME", folderText);
    const std::string profile = KnownFolderText(KnownFolder::Profile);
    // The program lies directly in the profile folder, which may be a real one, so it borrows the
    // test folder's random name to avoid a clash.
    const std::string program = folder.Path().filename().string() + ".exe";
    const std::string programPath = profile + "/" + program;
    WriteFile(programPath, PeBytes(5, 0, 0, 0));
    const bool loaded = Load(R"({"scanner": [{"sku": "O", "name": "n", "properties": {"where": "<user>"},
        "prefs_path": "<where>/p", "uninstaller": "<user>/<where>",
        "rules": [{"file": "<where>/)" + program + R"("}]}]})");
    // The result is taken and the program removed before the ASSERT on the load, which would
    // return from the test and leave the file in the profile folder.
    const ProductDefinition found = scanner.FindProduct({"O", "soft"});
    boost::filesystem::remove(programPath);
    ASSERT_TRUE(loaded);
    // Folders are expanded while the text still reads "<where>/p", so the "<user>" that the
    // property then puts in stays as it is. The rule's path goes the other way round, from <where>
    // to <user> to the folder, and leads to version 5.0.0.0.
    EXPECT_EQ(found.prefsPath, "<user>/p");
    EXPECT_EQ(found.uninstallers, std::vector<std::string>{profile + "/<user>"});
    EXPECT_EQ(found.localVersion, "5.0.0.0");
}

TEST_F(ScannerFile, BuildsRegistryFindersAndSkipsBadRules)
{
    std::u16string folderUtf16;
    ASSERT_TRUE(Quorvel::Platform::Utf8ToUtf16(Quorvel::Platform::Utf8PathText(folder.Path()), folderUtf16));
    const std::string productKey = registry.Key("V\\P");
    registry.Set(Quorvel::Platform::RegistryRoot::LocalMachine, productKey, u"InstallDir",
                 Quorvel::Platform::RegistryValueType::String, folderUtf16);
    boost::filesystem::create_directories(folder.Path() / "bin");
    WriteFile(Dir("bin/app.exe"), PeBytes(7, 6, 5, 4));
    WriteFile(Dir("top.exe"), PeBytes(1, 1, 1, 1));
    const std::string key = "\"" + JsonEscaped("HKEY_LOCAL_MACHINE\\" + productKey + "\\InstallDir") + "\"";
    // A regkey rule is a list of two or three texts: the registry value that holds the folder, the
    // file name and, if given, a subfolder. One text, four texts and a plain string make the three
    // "Missing" messages; \xc0\xaf is not valid UTF-8 and makes the "Bad text" one. Where a rule
    // also has "file", regkey is the one used, so two finders remain.
    ASSERT_TRUE(Load("{\"scanner\": [{\"sku\": \"R\", \"name\": \"n\", \"rules\": ["
                     "{},"
                     "{\"exe\": \"/x\"},"
                     "{\"regkey\": [" + key + "]},"
                     "{\"regkey\": [\"a\", \"b\", \"c\", \"d\"]},"
                     "{\"regkey\": " + key + "},"
                     "{\"regkey\": [" + key + ", \"\xc0\xaf\"]},"
                     "{\"regkey\": [" + key + ", \"app.exe\", \"bin\"], \"file\": \"/ignored\"},"
                     "{\"regkey\": [" + key + ", \"top.exe\"]}"
                     "]}]}"));
    EXPECT_EQ(log.Count("Could not add Unknown Rule 'exe'"), 1u);
    EXPECT_EQ(log.Count("Missing a string in RegkeyVersionFinder definition in json 'regkey'"), 3u);
    EXPECT_EQ(log.Count("Bad text in RegkeyVersionFinder definition in json 'regkey'"), 1u);
    EXPECT_TRUE(log.Contains("2 scan rules to find (R,soft)"));
    EXPECT_EQ(VersionOf("R"), "7.6.5.4");
    // With bin/app.exe gone, the next finder looks for top.exe directly in the folder, as its rule
    // has no third text.
    boost::filesystem::remove(Dir("bin/app.exe"));
    EXPECT_EQ(VersionOf("R"), "1.1.1.1");
}

TEST_F(ScannerFile, FindProductSearchesAnewEachTime)
{
    WriteFile(Dir("uninstall.exe"), "");
    ASSERT_TRUE(Load(R"({"scanner": [{"sku": "F", "name": "n", "uninstaller": "$DIR/uninstall.exe",
        "uninstaller_min_version": "3.0", "rules": [{"json": "$DIR/v.json"}]}]})"));
    // v.json doesn't exist yet, so nothing is installed and the uninstaller isn't reported,
    // although its file is there.
    EXPECT_EQ(VersionOf("F"), "not_installed");
    EXPECT_FALSE(scanner.FindProduct({"F", "soft"}).uninstallerFound);
    WriteFile(Dir("v.json"), R"({"version": "3.1"})");
    // 3.1 reaches the minimum 3.0, so the uninstaller counts; 2.9 below does not, with the same
    // file on disk.
    const ProductDefinition installed = scanner.FindProduct({"F", "soft"});
    EXPECT_EQ(installed.localVersion, "3.1");
    EXPECT_TRUE(installed.uninstallerFound);
    WriteFile(Dir("v.json"), R"({"version": "2.9"})");
    EXPECT_FALSE(scanner.FindProduct({"F", "soft"}).uninstallerFound);
    WriteFile(Dir("v.json"), R"({"release": "2.9"})");
    // A file without a "version" member still shows an installation, hence "unknown" and not
    // "not_installed"; an empty version is passed on as it reads.
    EXPECT_EQ(VersionOf("F"), "unknown");
    WriteFile(Dir("v.json"), R"({"version": ""})");
    EXPECT_EQ(VersionOf("F"), "");
}

TEST_F(ScannerFile, AnUnknownKeyGivesABareDefinition)
{
    ASSERT_TRUE(Load(R"({"scanner": [{"sku": "K", "name": "n"}]})"));
    ExpectSameDefinition(scanner.FindProduct({"Q", "soft"}), Bare("Q", "soft", ""));
    // Both parts of the key have to match: K was loaded as "soft", so "manual" gives the bare
    // definition.
    ExpectSameDefinition(scanner.FindProduct({"K", "manual"}), Bare("K", "manual", ""));
    ExpectSameDefinition(scanner.FindProduct({"A", "soft"}), Bare("A", "soft", ""));
    EXPECT_EQ(log.Count("Searching for ("), 3u);
    EXPECT_FALSE(log.Contains(", Found "));
}

TEST_F(ScannerFile, PoolsTheRulesOfDuplicateKeys)
{
    WriteFile(Dir("second.exe"), PeBytes(2, 0, 0, 0));
    ASSERT_TRUE(Load(R"({"scanner": [
        {"sku": "D", "name": "First", "rules": [{"file": "$DIR/first.exe"}]},
        {"sku": "Z", "name": "Other"},
        {"sku": "D", "name": "Second", "rules": [{"file": "$DIR/second.exe"}]},
        {"sku": "D", "name": "Third"},
        {"sku": "Z", "name": "Other again"}
    ]})"));
    EXPECT_TRUE(log.Contains("1 scan rules to find (D,soft)"));
    EXPECT_TRUE(log.Contains("2 scan rules to find (D,soft)"));
    // The repeats without rules, D's third entry and Z's second, cause no message, so the count
    // stays 1.
    EXPECT_EQ(log.Count("Duplicate product in scanner file!"), 1u);
    EXPECT_TRUE(log.Contains("Duplicate product in scanner file! sku: D type: soft"));
    const ProductDefinition found = scanner.FindProduct({"D", "soft"});
    EXPECT_EQ(found.name, "First");
    EXPECT_EQ(found.localVersion, "2.0.0.0");
}

TEST_F(ScannerFile, ReadsEntriesOfAnObjectAndAnEmptyList)
{
    // The members of an object are read like the elements of a list, and their own names play no
    // part in the keys.
    ASSERT_TRUE(Load(R"({"scanner": {"ignored": {"sku": "O1", "name": "a"}, "names": {"sku": "O2", "name": "b"}}})"));
    EXPECT_TRUE(scanner.HasProduct({"O1", "soft"}));
    EXPECT_TRUE(scanner.HasProduct({"O2", "soft"}));
    ASSERT_TRUE(Load(R"({"scanner": []})"));
    EXPECT_TRUE(scanner.IsLoaded());
    EXPECT_FALSE(scanner.HasProduct({"O1", "soft"}));
}

TEST_F(ScannerFile, ALaterMacroOfTheSameNameReplacesAnEarlierOne)
{
    // read_json keeps both members named "m" in file order, and the last one defines the macro.
    ASSERT_TRUE(Load(R"({"macros": {"m": {"name": "early"}, "m": {"name": "late"}},
                         "scanner": [{"macro": "m", "sku": "L"}]})"));
    EXPECT_EQ(scanner.FindProduct({"L", "soft"}).name, "late");
}

TEST_F(ScannerFile, AFileWithoutAScannerMemberLoadsEmpty)
{
    ASSERT_TRUE(Load(R"({"scanner": [{"sku": "Old", "name": "n"}]})"));
    // Clearing here leaves the log with the second load's messages, so the whole list can be
    // compared below.
    log.Clear();
    EXPECT_TRUE(Load(R"({"macros": {"m": {"name": "x"}}, "products": []})"));
    // Valid JSON without "scanner" counts as a successful load: the earlier product is gone, and
    // the log message is the sign that no entries were read.
    EXPECT_TRUE(scanner.IsLoaded());
    EXPECT_FALSE(scanner.HasProduct({"Old", "soft"}));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{
                                  "'scanner' node not found in scanner definition file: No such node (scanner)"});
}

TEST_F(ScannerFile, ABadSelfEntryEndsTheReading)
{
    // "self" needs a key. Without one, the message that otherwise tells of a missing "scanner" is
    // logged and the valid entry S is not read, yet Load returns true.
    EXPECT_TRUE(Load(R"({"self": {"name": "no key"}, "macros": {"m": {"name": "x"}},
                         "scanner": [{"sku": "S", "name": "n"}, {"macro": "m", "sku": "T"}]})"));
    EXPECT_FALSE(scanner.HasProduct({"S", "soft"}));
    EXPECT_TRUE(log.Contains("'scanner' node not found in scanner definition file: "
                             "product requires product_id (int) OR sku (string)."));
    // A key is enough for "self": unlike an entry, it may lack a name.
    EXPECT_TRUE(Load(R"({"self": {"sku": "me"}, "scanner": [{"sku": "S", "name": "n"}]})"));
    EXPECT_TRUE(scanner.HasProduct({"S", "soft"}));
}

TEST_F(ScannerFile, AMissingFileKeepsTheEarlierProducts)
{
    ASSERT_TRUE(Load(R"({"scanner": [{"sku": "Keep", "name": "n"}]})"));
    log.Clear();
    const std::string missing = Dir("none.json");
    EXPECT_FALSE(scanner.Load(missing));
    // IsLoaded tells how the last attempt went, not whether there is content: it is false here
    // while Keep can still be found. A file that exists but doesn't parse does empty the scanner,
    // as the next test shows.
    EXPECT_FALSE(scanner.IsLoaded());
    EXPECT_TRUE(scanner.HasProduct({"Keep", "soft"}));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Could not find scanner definition file: " + missing});
}

TEST_F(ScannerFile, AFileThatIsNotJsonEmptiesTheScanner)
{
    struct Case
    {
        const char* name;
        std::string content;
        std::string error;
    };
    const Case cases[] = {
        {"syntax error", "{\"scanner\": [\n{\"sku\": }]}", "(2): expected value"},
        {"empty", "", "(1): expected value"},
        {"nested too deep", "{\"scanner\": " + std::string(200000, '[') + std::string(200000, ']') + "}",
         "(1): nesting too deep"},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Loaded anew for each case, so that there is a product to lose.
        ASSERT_TRUE(Load(R"({"scanner": [{"sku": "Gone", "name": "n"}]})"));
        log.Clear();
        EXPECT_FALSE(Load(test.content));
        EXPECT_FALSE(scanner.IsLoaded());
        EXPECT_FALSE(scanner.HasProduct({"Gone", "soft"}));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{" Caught exception while parsing json file " + file +
                                                           ": " + file + test.error});
    }
}

TEST_F(ScannerFile, ReadsNestingUpToTheLimitAndNoDeeper)
{
    // Four levels lead to "p": the document, "scanner", the entry, "properties".
    const auto fileNested = [](int levels) {
        // For 256 levels this writes 252 brackets inside "p". A count below 4 would turn negative
        // and must not be asked for.
        return "{\"scanner\": [{\"sku\": \"Deep\", \"name\": \"n\", \"properties\": {\"p\": " +
               std::string(levels - 4, '[') + std::string(levels - 4, ']') + "}}]}";
    };
    ASSERT_TRUE(Load(fileNested(256)));
    EXPECT_TRUE(scanner.HasProduct({"Deep", "soft"}));
    EXPECT_FALSE(Load(fileNested(257)));
    EXPECT_TRUE(log.Contains(file + "(1): nesting too deep"));
    // Brackets inside texts do not count.
    ASSERT_TRUE(Load("{\"scanner\": [{\"sku\": \"" + std::string(1000, '[') + "\\\"\", \"name\": \"n\"}]}"));
    // The SKU is 1000 brackets and an escaped quote, which must not be taken for the end of the
    // text. Read as nesting, the brackets would be far over the limit.
    EXPECT_TRUE(scanner.HasProduct({std::string(1000, '[') + "\"", "soft"}));
}

TEST_F(ScannerFile, AnUnknownMacroThrowsAndLeavesTheScannerEmpty)
{
    ASSERT_TRUE(Load(R"({"scanner": [{"sku": "Before", "name": "n"}]})"));
    log.Clear();
    try
    {
        // First stands before the entry with the unknown macro and Third after it, to show that
        // neither side of the failing entry is kept.
        Load(R"({"macros": {"known": {"name": "k"}}, "scanner": [
            {"sku": "First", "name": "n", "rules": [{"file": "/x"}]},
            {"macro": "nope", "sku": "Second", "name": "n"},
            {"sku": "Third", "name": "n"}]})");
        FAIL() << "no exception";
    }
    catch (const Quorvel::CException& error)
    {
        const std::string text = error.what();
        const std::string start = "Scanner definition file: Unknown macro nope(";
        const std::string end = "/updatemanager/src/scanner/Scanner::Line 180)";
        EXPECT_EQ(text.substr(0, start.size()), start);
        // Guards the subtraction below: with a shorter text the unsigned difference would wrap,
        // and substr would throw out_of_range.
        ASSERT_GE(text.size(), end.size());
        EXPECT_EQ(text.substr(text.size() - end.size()), end);
    }
    EXPECT_FALSE(scanner.IsLoaded());
    for (const char* sku : {"Before", "First", "Second", "Third"})
        EXPECT_FALSE(scanner.HasProduct({sku, "soft"})) << sku;
    ExpectSameDefinition(scanner.FindProduct({"First", "soft"}), Bare("First", "soft", ""));
    EXPECT_TRUE(log.Contains("Scanner definition file: Unknown macro nope"));
    // The scanner stays usable.
    EXPECT_TRUE(Load(R"({"scanner": [{"sku": "After", "name": "n"}]})"));
    EXPECT_TRUE(scanner.HasProduct({"After", "soft"}));
}

TEST_F(ScannerFile, PropertyNamesWithOddDotsAreStoredAsTheyRead)
{
    ASSERT_TRUE(Load(R"({"macros": {"m": {"name": "n", "properties": {"a": {"b": "1"}}}},
                         "scanner": [{"macro": "m", "sku": "Dots",
                                      "properties": {"": "empty", "a.": "trailing", ".x": "leading", "a.b": "2"}}]})"));
    const boost::property_tree::ptree properties = scanner.FindProduct({"Dots", "soft"}).properties;
    ASSERT_EQ(properties.size(), 2u);
    const boost::property_tree::ptree& a = properties.find("a")->second;
    EXPECT_EQ(a.find("b")->second.data(), "2");
    EXPECT_EQ(a.find("")->second.data(), "trailing");
    const boost::property_tree::ptree& empty = properties.find("")->second;
    EXPECT_EQ(empty.data(), "empty");
    EXPECT_EQ(empty.find("x")->second.data(), "leading");
}
} // namespace
} // namespace Quorvel::Testing
