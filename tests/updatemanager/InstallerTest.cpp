/*
 * Exercises an Installer with small shell scripts as its programs and with zip archives, some made
 * by Poco and some put together byte by byte. The scripts write their arguments to a record file,
 * and a test compares that file, the installer's status, the unpacked files and the log with what
 * it expects. The fixtures build on each other: the first runs programs directly, the next puts
 * the installer into the state of a running job, and the archive fixture adds a folder to pack
 * from. A job unpacks its file or runs it depending on the extension, and a .confirm file beside
 * it can overrule the one in its name.
 */
#include "updatemanager/src/Installer.h"

#include "common/Paths.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <Poco/Path.h>
#include <Poco/Zip/Compress.h>

#include <boost/crc.hpp>
#include <boost/filesystem/operations.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

using namespace Quorvel::UpdateManager;
using Quorvel::Testing::LogCapture;
using Quorvel::Testing::ReadFile;
using Quorvel::Testing::TempDir;
using Quorvel::Testing::WriteFile;
using Quorvel::Testing::WriteScript;
namespace fs = boost::filesystem;

namespace
{
// A program body that writes each argument it receives on a line of its own
// to `record` and exits with `exitCode`.
std::string RecorderBody(const std::string& record, int exitCode)
{
    // The first command creates or empties the record, so a run without arguments still leaves a
    // file and a later run replaces an earlier one. "$@" in quotes keeps an argument with blanks
    // whole. The record's path stands in single quotes and so must not contain one. The body has
    // no interpreter line of its own.
    return ": > '" + record + "'\n"
           "for argument in \"$@\"; do printf '%s\\n' \"$argument\" >> '" + record + "'; done\n"
           "exit " + std::to_string(exitCode) + "\n";
}

std::vector<std::string> RecordedArguments(const std::string& record)
{
    // One line is one argument, so an empty record gives an empty list, and an argument with a
    // line break would come back as two.
    std::vector<std::string> lines;
    std::istringstream text(ReadFile(record));
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

using Arguments = std::vector<std::string>;

class InstallerRun : public ::testing::Test
{
protected:
    // Writes a recording program at `name` in the test folder; returns its path.
    std::string Recorder(const std::string& name, int exitCode = 0)
    {
        const std::string path = dir / name;
        // All recorders of a test write to the same record, so it shows the latest run.
        WriteScript(path, RecorderBody(record, exitCode));
        return path;
    }

    // The script creates the record even when it gets no arguments, so existence is enough.
    bool Ran() const { return fs::exists(record); }
    Arguments Received() const { return RecordedArguments(record); }

    // Comes before `record`, which is built from it during initialisation.
    TempDir dir;
    const std::string record = dir / "arguments.txt";
    Installer installer;
};

TEST_F(InstallerRun, SilentRunPassesVerysilentAndBothOptionsAsSeparateArguments)
{
    const std::string program = Recorder("setup.exe");
    // A single string with two options; splitting it at the blank gives the two arguments expected
    // after the switch.
    installer.arguments = "/SUPPRESSMSGBOXES /NORESTART";
    LogCapture log;
    EXPECT_TRUE(installer.RunInstaller(program, true));
    EXPECT_EQ(Received(), (Arguments{"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART"}));
    EXPECT_EQ(installer.arguments, "");
    EXPECT_TRUE(log.Contains("Open silent installer " + program));
}

TEST_F(InstallerRun, ArgumentsAreSplitByTheWindowsRulesWithoutTheirQuotes)
{
    const std::string program = Recorder("setup.exe");
    // The program's command line reads /DIR="/opt/My Product" /LOG=a\"b. Quotes group the folder
    // with its blank and are removed, and the escaped quote stays as a character: two arguments
    // result.
    installer.arguments = "/DIR=\"/opt/My Product\" /LOG=a\\\"b";
    LogCapture log;
    EXPECT_TRUE(installer.RunInstaller(program, false));
    EXPECT_EQ(Received(), (Arguments{"/DIR=/opt/My Product", "/LOG=a\"b"}));
    EXPECT_TRUE(log.Contains("Open installer " + program));
}

TEST_F(InstallerRun, ArgumentsAreUsedForOneRunOnlyEvenWhenItFails)
{
    const std::string failing = Recorder("failing.exe", 2);
    installer.arguments = "/ONCE";
    EXPECT_FALSE(installer.RunInstaller(failing, true));
    EXPECT_EQ(Received(), (Arguments{"/VERYSILENT", "/ONCE"}));
    EXPECT_EQ(installer.arguments, "");

    installer.arguments = "/ONCE";
    // The program does not exist, yet the arguments are cleared as they are after a run that
    // failed.
    EXPECT_FALSE(installer.RunInstaller(dir / "missing.exe", true));
    EXPECT_EQ(installer.arguments, "");

    EXPECT_TRUE(installer.RunInstaller(Recorder("setup.exe"), true));
    // This run emptied the record before writing, so the list is its own: /ONCE did not reach a
    // third attempt.
    EXPECT_EQ(Received(), (Arguments{"/VERYSILENT"}));
}

struct OutcomeCase
{
    const char* name;
    // The complete content of the file, interpreter line included, so that a row can also hold
    // something that is no script.
    std::string body;
    bool succeeded;
};

// googletest finds this through the row's type; without it a failing row would be shown as raw
// bytes.
void PrintTo(const OutcomeCase& row, std::ostream* out) { *out << row.name; }

class InstallerOutcome : public InstallerRun, public ::testing::WithParamInterface<OutcomeCase>
{
};

TEST_P(InstallerOutcome, SucceedsOnlyWhenTheProgramStartsAndExitsWithZero)
{
    const std::string program = dir / "setup.exe";
    WriteFile(program, GetParam().body);
    EXPECT_EQ(installer.RunInstaller(program, true), GetParam().succeeded);
    // Runs the same file again as an uninstaller, which has to judge the outcome the same way.
    EXPECT_EQ(RunUninstaller(program, true), GetParam().succeeded);
}

// In the KilledBySignal row the shell kills itself, so there is no exit code at all, and that must
// not pass for success. In the last row the program does not even start.
INSTANTIATE_TEST_SUITE_P(
    Table, InstallerOutcome,
    ::testing::Values(OutcomeCase{"ExitZero", "#!/bin/sh\nexit 0\n", true},
                      OutcomeCase{"ExitOne", "#!/bin/sh\nexit 1\n", false},
                      OutcomeCase{"ExitThree", "#!/bin/sh\nexit 3\n", false},
                      OutcomeCase{"ExitTwoHundredFiftyFive", "#!/bin/sh\nexit 255\n", false},
                      OutcomeCase{"KilledBySignal", "#!/bin/sh\nkill -9 $$\n", false},
                      OutcomeCase{"NotAProgram", "MZ this is no program for this system", false}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return info.param.name; });

TEST_F(InstallerRun, AMissingProgramFails)
{
    // The failure has to arrive as a return value, since an exception would fail the test.
    EXPECT_FALSE(installer.RunInstaller(dir / "missing.exe", true));
    EXPECT_FALSE(RunUninstaller(dir / "missing.exe", true));
}

// The path as the caller hands it to RunInstaller, relative to a folder with a blank.
struct QuotingCase
{
    const char* name;
    const char* before;
    const char* after;
};

void PrintTo(const QuotingCase& row, std::ostream* out) { *out << row.name; }

class InstallerQuoting : public InstallerRun, public ::testing::WithParamInterface<QuotingCase>
{
};

TEST_P(InstallerQuoting, RunsTheProgramAtThePathWhateverItsQuotes)
{
    fs::create_directory(dir.Path() / "My Programs");
    // The blank in the folder's name would split the path if it were not quoted on the way to the
    // program.
    const std::string program = Recorder("My Programs/setup.exe");
    installer.arguments = "/X";
    // The three rows give the bare path, the path in quotes, and the path with an opening quote
    // alone; each must reach the same file with its arguments intact.
    EXPECT_TRUE(installer.RunInstaller(GetParam().before + program + GetParam().after, true));
    EXPECT_EQ(Received(), (Arguments{"/VERYSILENT", "/X"}));
}

INSTANTIATE_TEST_SUITE_P(Table, InstallerQuoting,
                         ::testing::Values(QuotingCase{"Unquoted", "", ""},
                                           QuotingCase{"QuotedAtBothEnds", "\"", "\""},
                                           QuotingCase{"QuoteOnlyAtTheStart", "\"", ""}),
                         [](const ::testing::TestParamInfo<QuotingCase>& info) { return info.param.name; });

TEST_F(InstallerRun, ADownloadedInstallerWithoutExecutePermissionIsMadeExecutableAndRun)
{
    const std::string program = dir / "setup.exe";
    WriteFile(program, "#!/bin/sh\n" + RecorderBody(record, 0));
    // Read and write for the owner, read for the group: no execute bit is set, so the script could
    // not be started as it is.
    fs::permissions(program, fs::owner_read | fs::owner_write | fs::group_read);
    EXPECT_TRUE(installer.RunInstaller(program, true));
    EXPECT_TRUE(Ran());
    const fs::perms permissions = fs::status(program).permissions();
    // The owner's execute bit is added and no other, so the file does not become executable for
    // group or others.
    EXPECT_EQ(permissions & fs::owner_exe, fs::owner_exe);
    EXPECT_EQ(permissions & (fs::group_exe | fs::others_exe), fs::no_perms);
}

TEST_F(InstallerRun, UninstallerGetsOnlyVerysilentAndReportsItsExitCode)
{
    const std::string succeeding = Recorder("uninstall.exe", 0);
    LogCapture log;
    EXPECT_TRUE(RunUninstaller(succeeding, true));
    EXPECT_EQ(Received(), (Arguments{"/VERYSILENT"}));
    EXPECT_TRUE(log.Contains("Open silent uninstaller " + succeeding));

    const std::string failing = Recorder("uninstall3.exe", 3);
    EXPECT_FALSE(RunUninstaller(failing, false));
    EXPECT_TRUE(Ran());
    // The first uninstaller left /VERYSILENT in the shared record. An empty list therefore shows
    // that the second one ran and emptied it, which the existence of the file alone would not.
    EXPECT_EQ(Received(), Arguments{});
    EXPECT_TRUE(log.Contains("Open uninstaller " + failing));
}

class InstallerJob : public InstallerRun
{
protected:
    // Gives the installer the state of a job under way. Progress starts at 0.5 so that its reset
    // to -1 can be seen.
    void SetUp() override
    {
        installer.status = ProductStatus::InstallInProgress;
        installer.silent = true;
        installer.progress = 0.5;
    }

    void Run(const std::string& installerFile)
    {
        // The path stays in the installer after the job, so a test can build the expected log line
        // from it.
        installer.installerPath = installerFile;
        installer.RunInstallJob();
    }
};

TEST_F(InstallerJob, AnInstallerThatSucceedsCompletesTheInstall)
{
    installer.arguments = "/NORESTART";
    LogCapture log;
    Run(Recorder("setup.exe", 0));
    EXPECT_EQ(installer.status, ProductStatus::InstallComplete);
    EXPECT_EQ(Received(), (Arguments{"/VERYSILENT", "/NORESTART"}));
    EXPECT_FALSE(installer.running);
    EXPECT_EQ(installer.progress, -1.0);
    // The arguments appear in the log although the run has cleared them in the installer.
    EXPECT_TRUE(log.Contains("Run " + installer.installerPath.string() + " /NORESTART"));
}

TEST_F(InstallerJob, AnInstallerThatFailsEndsInError)
{
    Run(Recorder("setup.exe", 1));
    // Tells a program that ran and exited with 1 from one that was not started.
    EXPECT_TRUE(Ran());
    EXPECT_EQ(installer.status, ProductStatus::Error);
    EXPECT_FALSE(installer.running);
}

TEST_F(InstallerJob, AMissingInstallerFileNeedsTheUpdateAgain)
{
    const std::string missing = dir / "setup \"1\" & co.exe";
    LogCapture log;
    Run(missing);
    EXPECT_EQ(installer.status, ProductStatus::UpdateNeeded);
    EXPECT_FALSE(installer.running);
    // Built with the same function as the log line, so this check does not depend on how the
    // quoting looks; the next one does.
    EXPECT_TRUE(log.Contains(Quorvel::QuotedPath(missing) + " does not exist"));
    EXPECT_NE(Quorvel::QuotedPath(missing).find("&\"1&\" && co"), std::string::npos);
}

TEST_F(InstallerJob, AnInstallerPathThatCannotBeCheckedLeavesTheJobInProgress)
{
    const fs::path loop = dir.Path() / "setup.exe";
    // The link points to itself, so asking whether the file exists ends in an error and not in a
    // plain no. The job then logs the failure and keeps its status, whereas a file that is simply
    // missing leads to UpdateNeeded.
    fs::create_symlink(loop, loop);
    LogCapture log;
    Run(loop.string());
    EXPECT_EQ(installer.status, ProductStatus::InstallInProgress);
    EXPECT_FALSE(installer.running);
    EXPECT_TRUE(log.Contains("Failed to run installer: "));
}

TEST_F(InstallerJob, AnUpperCaseZipExtensionIsRunAsAProgram)
{
    // The extension is compared with its case: .ZIP is not taken for an archive, so the script is
    // run.
    Run(Recorder("setup.ZIP", 0));
    EXPECT_EQ(installer.status, ProductStatus::InstallComplete);
    EXPECT_TRUE(Ran());
}

TEST_F(InstallerJob, AZipNamedInstallerRecordedAsExeIsRunAsAProgram)
{
    const std::string program = Recorder("package.zip", 0);
    // The note's name is the full file name plus .confirm. The extension recorded in it wins over
    // the .zip in the name, so nothing is unpacked.
    WriteFile(program + ".confirm", "{\"extension\": \".exe\"}");
    Run(program);
    EXPECT_EQ(installer.status, ProductStatus::InstallComplete);
    EXPECT_EQ(Received(), (Arguments{"/VERYSILENT"}));
}

// --- archives ---------------------------------------------------------------

// Archive bytes written by hand, so that a test can put in what no archiver
// would: unsafe names, symbolic links, a wrong checksum. Entries are stored.
struct ZipEntry
{
    // Decides the Unix mode written for the entry. A folder's name also ends in a slash, which the
    // test has to supply itself.
    enum Kind
    {
        File,
        Folder,
        Link,
    };
    std::string name;
    std::string data; // a link's target for Link
    Kind kind = File;
    // Makes the stored checksum disagree with the data while the rest of the archive stays
    // consistent.
    bool wrongCrc = false;
};

void Put16(std::string& out, uint32_t value)
{
    // Zip numbers are stored with the low byte first on any machine: 0x0314 becomes 14 03. Bits
    // above the lower 16 are dropped.
    out += char(value & 0xff);
    out += char((value >> 8) & 0xff);
}

void Put32(std::string& out, uint32_t value)
{
    // The low half goes first, so 0x04034b50 becomes the bytes 50 4b 03 04, which begin with the
    // letters PK.
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

uint32_t UnixAttributes(ZipEntry::Kind kind)
{
    // The upper 16 bits hold the Unix file type and permissions in octal, such as 040755 for a
    // folder; 0x10 in the lower half is the DOS flag for a folder.
    if (kind == ZipEntry::Folder)
        return (040755u << 16) | 0x10;
    if (kind == ZipEntry::Link)
        return 0120777u << 16;
    return 0100644u << 16;
}

std::string ZipBytes(const std::vector<ZipEntry>& entries)
{
    // Zip packs a date into 16 bits: years since 1980 from bit 9, the month from bit 5, the day
    // below. Here that is 44 * 512 + 32 + 1 = 22561.
    const uint32_t date = ((2024 - 1980) << 9) | (1 << 5) | 1;
    std::string out;
    // The central directory is collected beside the entries in the same loop and appended once all
    // of them are written, as the format wants it behind the data.
    std::string directory;
    for (const ZipEntry& entry : entries)
    {
        boost::crc_32_type crc;
        crc.process_bytes(entry.data.data(), entry.data.size());
        // XOR with a non-zero mask is bound to change the value. Both headers get the same wrong
        // number, so only the data contradict it.
        const uint32_t checksum = crc.checksum() ^ (entry.wrongCrc ? 0x5a5a5a5au : 0u);
        const auto size = static_cast<uint32_t>(entry.data.size());
        // Taken before the header is written, so it is the position of this entry's local header,
        // which the directory has to point back to.
        const auto offset = static_cast<uint32_t>(out.size());

        Put32(out, 0x04034b50);
        Put16(out, 20);
        Put16(out, 0);
        // Method 0 means stored. The data follow uncompressed, which is why the packed and the
        // unpacked size below are the same number.
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, date);
        Put32(out, checksum);
        Put32(out, size);
        Put32(out, size);
        // The lengths come before the name and the data because neither has an end mark.
        Put16(out, static_cast<uint32_t>(entry.name.size()));
        Put16(out, 0);
        out += entry.name;
        out += entry.data;

        Put32(directory, 0x02014b50);
        Put16(directory, (3 << 8) | 20); // made on Unix, so the attributes mean modes
        Put16(directory, 20);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, date);
        Put32(directory, checksum);
        Put32(directory, size);
        Put32(directory, size);
        Put16(directory, static_cast<uint32_t>(entry.name.size()));
        // Lengths of the extra field and the comment, the disk number and the internal attributes,
        // all unused here.
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, UnixAttributes(entry.kind));
        Put32(directory, offset);
        directory += entry.name;
    }
    // Read before the directory is appended, because the end record must say where the directory
    // starts.
    const auto directoryOffset = static_cast<uint32_t>(out.size());
    out += directory;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    // The count is written twice, for this disk and for the whole archive. With no entries, just
    // this end record of 22 bytes remains, which is a valid empty archive.
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put16(out, static_cast<uint32_t>(entries.size()));
    Put32(out, static_cast<uint32_t>(directory.size()));
    Put32(out, directoryOffset);
    Put16(out, 0);
    return out;
}

// An archive made by Poco's compressor (deflated) from a folder tree.
void CompressFolder(const fs::path& folder, const std::string& archive)
{
    std::ofstream out(archive, std::ios::binary);
    // The second argument tells Poco that it can seek in the output, as it can in a local file.
    Poco::Zip::Compress compress(out, true);
    compress.addRecursive(Poco::Path::forDirectory(folder.string()));
    // Writes the central directory; without it the file would not be a complete archive.
    compress.close();
}

class InstallerArchive : public InstallerJob
{
protected:
    // A package with a file at the top and one two folders down.
    std::string MakePackage(const std::string& name)
    {
        // Creates both levels at once, so that the deep file has a place to go.
        fs::create_directories(stage.Path() / "sub" / "inner");
        WriteFile(stage / "top.txt", "new top");
        WriteFile(stage / "sub/inner/deep.txt", "deep");
        const std::string archive = dir / name;
        CompressFolder(stage.Path(), archive);
        return archive;
    }

    // The package is packed from a folder of its own. If its files lay in `dir`, finding them
    // there after the job would prove nothing, and the archive would be part of what it packs.
    TempDir stage;
};

TEST_F(InstallerArchive, UnpacksBesideTheArchiveKeepingFoldersAndOverwritingFiles)
{
    const std::string archive = MakePackage("package.zip");
    // Longer than the new content on purpose: overwriting without truncating would leave the old
    // tail behind.
    WriteFile(dir / "top.txt", "old top, longer than the new one");
    Run(archive);
    EXPECT_EQ(installer.status, ProductStatus::InstallComplete);
    EXPECT_EQ(ReadFile(dir / "top.txt"), "new top");
    EXPECT_EQ(ReadFile(dir / "sub/inner/deep.txt"), "deep");
    // The deep file must not have been flattened to the top.
    EXPECT_FALSE(fs::exists(dir / "deep.txt"));
}

TEST_F(InstallerArchive, UnpacksIntoTheExtractFolderAndCreatesIt)
{
    const std::string archive = MakePackage("package.zip");
    // Neither of the two folders exists yet, so unpacking has to create both.
    installer.extractFolder = dir / "target/nested";
    Run(archive);
    EXPECT_EQ(installer.status, ProductStatus::InstallComplete);
    EXPECT_EQ(ReadFile(dir / "target/nested/top.txt"), "new top");
    EXPECT_EQ(ReadFile(dir / "target/nested/sub/inner/deep.txt"), "deep");
    // With an extract folder set, nothing lands beside the archive.
    EXPECT_FALSE(fs::exists(dir / "top.txt"));
}

TEST_F(InstallerArchive, AnExeNamedInstallerRecordedAsZipIsUnpacked)
{
    const std::string archive = MakePackage("setup.exe");
    // The recorded .zip outweighs the .exe in the name. The recorded size of 1 is not the
    // archive's size and does not stop the job.
    WriteFile(archive + ".confirm", "{\"size\": \"1\", \"extension\": \".zip\"}");
    Run(archive);
    EXPECT_EQ(installer.status, ProductStatus::InstallComplete);
    EXPECT_EQ(ReadFile(dir / "sub/inner/deep.txt"), "deep");
}

TEST_F(InstallerArchive, UnsafeEntriesAreSkippedAndLoggedAndTheRestIsUnpacked)
{
    // A level below the test folder, so that a name with ".." would end up in `dir`, where the
    // checks can see it.
    const fs::path target = dir.Path() / "target";
    const fs::path outside = dir.Path() / "outside";
    fs::create_directories(outside);
    const std::string absolute = (outside / "absolute.txt").string();
    const std::string archive = dir / "package.zip";
    // The names try to leave the target by "..", by an absolute path, by "~" and by a detour:
    // sub/../../middle.txt comes out one level above. Each link stands before a file beneath it,
    // since the file could escape only if the link had been created. Ordinary files at both ends
    // show that unpacking goes on after a skip.
    WriteFile(archive, ZipBytes({
                           {"first.txt", "first"},
                           {"../parent.txt", "parent"},
                           {"../parentdir/", "", ZipEntry::Folder},
                           {absolute, "absolute"},
                           {"~/home.txt", "home"},
                           {"sub/../../middle.txt", "middle"},
                           {"escape", outside.string(), ZipEntry::Link},
                           {"escape/beneath.txt", "beneath"},
                           {"updir", "../outside", ZipEntry::Link},
                           {"updir/relative.txt", "relative"},
                           {"last.txt", "last"},
                       }));
    installer.extractFolder = target.string();
    LogCapture log;
    Run(archive);

    // Skipped entries do not fail the job.
    EXPECT_EQ(installer.status, ProductStatus::InstallComplete);
    EXPECT_EQ(ReadFile((target / "first.txt").string()), "first");
    EXPECT_EQ(ReadFile((target / "last.txt").string()), "last");
    EXPECT_FALSE(fs::exists(dir.Path() / "parent.txt"));
    EXPECT_FALSE(fs::exists(dir.Path() / "parentdir"));
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::is_symlink(target / "escape"));
    EXPECT_FALSE(fs::is_symlink(target / "updir"));
    EXPECT_FALSE(fs::exists(dir.Path() / "middle.txt"));
    // Each of these names must be logged once. The two links are not in the list; for them the
    // test checks just that no link exists.
    for (const std::string name : {"../parent.txt", "../parentdir/", absolute.c_str(), "~/home.txt",
                                   "sub/../../middle.txt", "escape/beneath.txt", "updir/relative.txt"})
        EXPECT_EQ(log.Count("Skipped archive entry " + name + ": "), 1u) << name;
    // Looks at the complete log line, where the padded word stands in a column of its own.
    EXPECT_NE(log.Lines().back().find("| install         | "), std::string::npos);
}

TEST_F(InstallerArchive, LinksAlreadyInTheTargetFolderAreNotFollowed)
{
    const fs::path outside = dir.Path() / "outside";
    fs::create_directories(outside);
    WriteFile((outside / "victim.txt").string(), "untouched");
    const fs::path target = dir.Path() / "target";
    fs::create_directories(target / "real");
    // These links are in the target before unpacking starts: one to a folder, one to a file, and
    // one to a file that does not exist, where writing through the link would create it.
    fs::create_directory_symlink(outside, target / "linked");
    fs::create_symlink(outside / "victim.txt", target / "victim.txt");
    fs::create_symlink(outside / "new.txt", target / "dangling.txt");

    const std::string archive = dir / "package.zip";
    WriteFile(archive, ZipBytes({
                           {"linked/new.txt", "through a folder link"},
                           {"linked/folder/", "", ZipEntry::Folder},
                           {"victim.txt", "through a file link"},
                           {"dangling.txt", "through a dangling link"},
                           {"real/kept.txt", "kept"},
                       }));
    installer.extractFolder = target.string();
    LogCapture log;
    // Calls the unpacking directly, without a job around it. It returns true although four of the
    // five entries are skipped.
    EXPECT_TRUE(installer.ExtractArchive(archive));

    EXPECT_EQ(ReadFile((outside / "victim.txt").string()), "untouched");
    // Covers two entries, as linked/new.txt and dangling.txt would both end up in this file.
    EXPECT_FALSE(fs::exists(outside / "new.txt"));
    EXPECT_FALSE(fs::exists(outside / "folder"));
    EXPECT_EQ(ReadFile((target / "real/kept.txt").string()), "kept");
    for (const char* name : {"linked/new.txt", "linked/folder/", "victim.txt", "dangling.txt"})
        EXPECT_EQ(log.Count(std::string("Skipped archive entry ") + name + ": "), 1u) << name;
}

TEST_F(InstallerArchive, AnEntryWithAWrongChecksumIsSkippedAndNotKept)
{
    const std::string archive = dir / "package.zip";
    // The data of bad.txt are complete and just the stored checksum is off, so the mismatch shows
    // up after reading them.
    WriteFile(archive, ZipBytes({{"good.txt", "good"}, {"bad.txt", "bad bytes", ZipEntry::File, true}}));
    LogCapture log;
    EXPECT_TRUE(installer.ExtractArchive(archive));
    EXPECT_EQ(ReadFile(dir / "good.txt"), "good");
    // The checksum can be judged only once all data are read, so anything written by then must not
    // stay behind. No extract folder is set, so the place to look is beside the archive.
    EXPECT_FALSE(fs::exists(dir / "bad.txt"));
    EXPECT_TRUE(log.Contains("Skipped archive entry bad.txt: "));
}

TEST_F(InstallerArchive, AnEmptyArchiveUnpacksNothingAndSucceeds)
{
    const std::string archive = dir / "package.zip";
    // The archive consists of the end record alone, which is valid and not the same as an empty
    // file.
    WriteFile(archive, ZipBytes({}));
    EXPECT_TRUE(installer.ExtractArchive(archive));
}

TEST_F(InstallerArchive, AnArchiveThatCannotBeOpenedFails)
{
    EXPECT_FALSE(installer.ExtractArchive(dir.Path() / "missing.zip"));
}

// Bytes that the zip reader cannot make sense of as a whole archive.
struct UnreadableCase
{
    const char* name;
    // A plain function pointer; the lambdas in the table convert to it because they capture
    // nothing.
    std::string (*bytes)();
};

void PrintTo(const UnreadableCase& row, std::ostream* out) { *out << row.name; }

std::string TwoEntries()
{
    return ZipBytes({{"one.txt", "one"}, {"two.txt", "two"}});
}

std::string DamagedDirectory()
{
    std::string bytes = TwoEntries();
    // The first match is the first directory header, since the local headers start with other
    // bytes after PK. The replacement has the same length, so the offsets in the end record still
    // hold and the broken signature is the only damage.
    bytes.replace(bytes.find("PK\x01\x02"), 4, "XXXX");
    return bytes;
}

std::string Truncated()
{
    // The first entry takes 30 bytes of header, 7 of name and 3 of data, so the cut at 40 falls
    // exactly behind it: one whole entry, then nothing.
    return TwoEntries().substr(0, 40);
}

std::string WithoutDirectory()
{
    const std::string bytes = TwoEntries();
    // Both entries stay intact; the directory and the end record are gone.
    return bytes.substr(0, bytes.find("PK\x01\x02"));
}

class InstallerUnreadableArchive : public InstallerArchive, public ::testing::WithParamInterface<UnreadableCase>
{
};

TEST_P(InstallerUnreadableArchive, EndsTheJobInErrorWithAnErrorLine)
{
    const std::string archive = dir / "package.zip";
    WriteFile(archive, GetParam().bytes());
    LogCapture log;
    Run(archive);
    // A single bad entry is skipped, but an archive that cannot be read as a whole fails the job.
    EXPECT_EQ(installer.status, ProductStatus::Error);
    EXPECT_FALSE(installer.running);
    // The reason follows the colon and is left open, as it differs from row to row.
    EXPECT_TRUE(log.Contains("Failed to unpack archive " + archive + ": "));
}

INSTANTIATE_TEST_SUITE_P(
    Table, InstallerUnreadableArchive,
    ::testing::Values(UnreadableCase{"Text", [] { return std::string("this is not an archive\n"); }},
                      UnreadableCase{"EmptyFile", [] { return std::string(); }},
                      UnreadableCase{"Truncated", &Truncated},
                      UnreadableCase{"DamagedCentralDirectory", &DamagedDirectory},
                      UnreadableCase{"NoCentralDirectory", &WithoutDirectory}),
    [](const ::testing::TestParamInfo<UnreadableCase>& info) { return info.param.name; });
} // namespace
