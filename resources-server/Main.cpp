// resources-server: publishes releases into a release folder and serves it.

#include "common/BuildSettings.h"
#include "common/NearestName.h"

#include "resources-server/src/BaseUrl.h"
#include "resources-server/src/CommandTable.h"
#include "resources-server/src/KeysPublisher.h"
#include "resources-server/src/ManagementCommands.h"
#include "resources-server/src/Options.h"
#include "resources-server/src/Publisher.h"
#include "resources-server/src/RolloutChange.h"
#include "resources-server/src/ServeApplication.h"
#include "resources-server/src/SigningKey.h"
#include "resources-server/src/Timestamper.h"
#include "platform/CommandLine.h"
#include "platform/PathText.h"
#include "updatemanager/release/ReleaseStatement.h"

#include <Poco/Net/Net.h>

#include <boost/algorithm/string/split.hpp>
#include <boost/filesystem/operations.hpp>

#include <iostream>
#include <string>
#include <utility>
#include <vector>

using namespace Quorvel::Tools;
namespace BuildSettings = Quorvel::BuildSettings;

namespace
{
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// A usage error names the command's help; the help itself is asked for.
int Fail(const std::string& reason, int code, const CommandSpec* command = nullptr)
{
    std::cerr << "resources-server: " << reason << "\n";
    if (code == ExitUsage)
        std::cerr << "Try 'resources-server " << (command ? command->name + " " : "")
                  << "--help'.\n";
    return code;
}

constexpr int GoOn = -1;

// Reads the options of sub-command `name`. GoOn when the command is to run;
// otherwise the exit code: 0 after --help, 2 for a bad command line.
int ParseCommand(const std::string& name, const std::vector<std::string>& arguments,
                 Options& options)
{
    const CommandSpec& command = *FindCommand(name);
    std::string error;
    if (!options.Parse(arguments, command.ValueOptions(), error, command.Flags()))
        return Fail(error, ExitUsage, &command);
    if (options.Has("help"))
    {
        std::cout << CommandHelp(command);
        return 0;
    }
    for (const std::string& required : command.Required())
        if (!options.Has(required) || options.Get(required).empty())
            return Fail("missing --" + required, ExitUsage, &command);
    return GoOn;
}

bool ParseCount(const std::string& text, long low, long high, long& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos ||
        text.size() > 6)
        return false;
    value = std::stol(text);
    return value >= low && value <= high;
}

// --expires: a count of days from now, or a UTC time YYYY-MM-DDTHH:MM:SSZ
// no further ahead.
constexpr long MostExpiryDays = 3650;

bool ParseExpiry(const std::string& text, Quorvel::UpdateManager::UtcSeconds& expires)
{
    long days = 0;
    if (ParseCount(text, 1, MostExpiryDays, days))
    {
        expires = Quorvel::UpdateManager::UtcNow() + static_cast<int64_t>(days) * 86400;
        return true;
    }
    const auto time = Quorvel::UpdateManager::ParseUtcTime(text);
    const Quorvel::UpdateManager::UtcSeconds latest =
        Quorvel::UpdateManager::UtcNow() + static_cast<int64_t>(MostExpiryDays) * 86400;
    if (!time || *time > latest)
        return false;
    expires = *time;
    return true;
}

int Publish(const std::vector<std::string>& arguments)
{
    Options options;
    if (const int code = ParseCommand("publish", arguments, options); code != GoOn)
        return code;
    std::string error;

    PublishRequest request;
    request.folder = options.Get("folder");
    request.sku = options.Get("sku");
    request.type = options.Get("type", "soft");
    request.version = options.Get("version");
    request.installer = options.Get("installer");
    request.fileName = options.Get("file-name");
    request.name = options.Get("name");
    request.releaseNotes = options.Get("release-notes");
    request.platformMin = options.Get("platform-min");
    request.platformMax = options.Get("platform-max");
    request.platformDisplay = options.Get("platform-display");
    request.productPage = options.Get("product-page");
    request.faqPage = options.Get("faq-page");
    request.buyPage = options.Get("buy-page");
    request.resourcesPage = options.Get("resources-page");
    request.channel = options.Get("channel");
    request.baseUrl = options.Get("base-url", DefaultBaseUrl());
    request.platform = options.Get("platform", BuildSettings::PlatformWord);
    request.replace = options.Has("replace");
    request.downgrade = options.Has("downgrade");
    if (options.Has("rollout") && !ParsePercent(options.Get("rollout"), request.rollout))
        return Fail("--rollout must be a whole percent from 0 to 100", ExitUsage);
    request.signKey = options.Get("sign-key");
    if (options.Has("expires") && !options.Has("sign-key"))
        return Fail("--expires needs --sign-key", ExitUsage);
    if (!ParseExpiry(options.Get("expires", request.downgrade ? "7" : "90"), request.expires))
        return Fail("--expires must be a count of days from 1 to 3650 or a UTC time as far "
                    "ahead at most, such as 2031-12-31T23:59:59Z",
                    ExitUsage);

    PublishOutcome outcome;
    if (!Publisher::Publish(request, outcome, error))
        return Fail(error, ExitFailure);
    std::cout << "published " << request.sku << " " << request.version
              << (request.channel.empty() ? "" : " on channel " + request.channel) << "\n"
              << "  answer:    " << outcome.answerPath << "\n"
              << "  installer: " << outcome.installerPath << " (" << outcome.size
              << " bytes, MD5 " << outcome.checksum << ")\n"
              << "  permalink: " << outcome.permalink << "\n";
    if (!outcome.historyProblem.empty())
        std::cerr << "resources-server: the release is published, but its entry could not be "
                     "kept for withdraw: "
                  << outcome.historyProblem << "\n";
    if (!request.signKey.empty())
        std::cout << "  signed:    " << (request.downgrade ? "downgrade, " : "") << "SHA-256 "
                  << outcome.sha256 << ", expires "
                  << Quorvel::UpdateManager::FormatUtcTime(request.expires) << ", public key "
                  << outcome.publicKey << "\n";
    return 0;
}

// The build setting that takes a role's public keys.
const char* KeySetting(const std::string& role)
{
    if (role == "timestamp")
        return "UPDATER_TIMESTAMP_KEYS";
    if (role == "root")
        return "UPDATER_ROOT_KEYS";
    return "UPDATER_PUBLIC_KEYS";
}

// The public key alone on standard output, so that a script can take it.
int Keygen(const std::vector<std::string>& arguments)
{
    Options options;
    if (const int code = ParseCommand("keygen", arguments, options); code != GoOn)
        return code;
    const std::string role = options.Get("role", "release");
    if (role != "release" && role != "timestamp" && role != "root")
        return Fail("--role must be release, timestamp or root", ExitUsage, FindCommand("keygen"));
    std::string error;
    std::string publicKey;
    if (!SigningKey::MakeKeyPair(options.Get("out"), publicKey, error, role))
        return Fail(error, ExitFailure);
    const boost::filesystem::path folder(options.Get("out"));
    std::cout << publicKey << "\n";
    std::cerr << "resources-server: private key in "
              << (folder / SigningKey::PrivateKeyNameOf(role)).string()
              << " (keep it secret), public key in "
              << (folder / SigningKey::PublicKeyNameOf(role)).string()
              << "; build the updater with -D" << KeySetting(role) << "=" << publicKey << "\n";
    return 0;
}

// --valid: a count of seconds, minutes, hours or days, up to a year.
bool ParseDuration(const std::string& text, Quorvel::UpdateManager::UtcSeconds& seconds)
{
    if (text.size() < 2)
        return false;
    const std::string units = "smhd";
    const Quorvel::UpdateManager::UtcSeconds sizes[] = {1, 60, 3600, 86400};
    const size_t unit = units.find(text.back());
    long count = 0;
    if (unit == std::string::npos || !ParseCount(text.substr(0, text.size() - 1), 1, 999999, count))
        return false;
    seconds = static_cast<Quorvel::UpdateManager::UtcSeconds>(count) * sizes[unit];
    return seconds <= 366 * 86400;
}

int Timestamp(const std::vector<std::string>& arguments)
{
    Options options;
    if (const int code = ParseCommand("timestamp", arguments, options); code != GoOn)
        return code;
    Quorvel::UpdateManager::UtcSeconds valid = 0;
    if (!ParseDuration(options.Get("valid", "1d"), valid))
        return Fail("--valid must be a number and s, m, h or d, at most a year (such as 6h)",
                    ExitUsage, FindCommand("timestamp"));
    std::string error;
    SigningKey key;
    TimestampOutcome outcome;
    if (!key.Load(options.Get("key"), error) ||
        !Timestamper::StampFolder(options.Get("folder"), key, valid, outcome, error))
        return Fail(error, ExitFailure);
    std::cout << "timestamped " << outcome.entries << " entries in " << outcome.answers
              << " answers until " << Quorvel::UpdateManager::FormatUtcTime(outcome.expires)
              << "\n";
    return 0;
}

std::vector<std::string> KeyList(const std::string& text)
{
    std::vector<std::string> keys;
    if (!text.empty())
        boost::algorithm::split(keys, text, [](char c) { return c == ';'; });
    return keys;
}

int Keys(const std::vector<std::string>& arguments)
{
    Options options;
    if (const int code = ParseCommand("keys", arguments, options); code != GoOn)
        return code;
    KeysRequest request;
    request.folder = options.Get("folder");
    request.rootKey = options.Get("root-key");
    request.releaseKeys = KeyList(options.Get("release-key"));
    request.timestampKeys = KeyList(options.Get("timestamp-key"));
    if (!ParseExpiry(options.Get("expires", "365"), request.expires))
        return Fail("--expires must be a count of days from 1 to 3650 or a UTC time such as "
                    "2031-12-31T23:59:59Z",
                    ExitUsage, FindCommand("keys"));
    long version = 0;
    if (options.Has("version") && !ParseCount(options.Get("version"), 1, 999999, version))
        return Fail("--version must be a number from 1 to 999999", ExitUsage, FindCommand("keys"));
    request.version = static_cast<uint64_t>(version);
    KeysOutcome outcome;
    std::string error;
    if (!KeysPublisher::Publish(request, outcome, error))
        return Fail(error, ExitFailure);
    std::cout << "keys statement version " << outcome.version << " in " << outcome.path
              << ", carried by " << outcome.entries << " entries in " << outcome.answers
              << " answers\n";
    return 0;
}

// serve's --timestamp-key and --timestamp-valid; 0, or the exit code of a
// refusal already reported.
int ReadTimestampOptions(const Options& options, ServeSettings& settings)
{
    settings.timestampKey = options.Get("timestamp-key");
    if (options.Has("timestamp-valid") && !options.Has("timestamp-key"))
        return Fail("--timestamp-valid needs --timestamp-key", ExitUsage, FindCommand("serve"));
    Quorvel::UpdateManager::UtcSeconds valid = settings.timestampValidSeconds;
    if (!ParseDuration(options.Get("timestamp-valid", "1d"), valid))
        return Fail("--timestamp-valid must be a number and s, m, h or d, at most a year",
                    ExitUsage, FindCommand("serve"));
    settings.timestampValidSeconds = valid;
    SigningKey key;
    std::string error;
    if (!settings.timestampKey.empty() && !key.Load(settings.timestampKey, error))
        return Fail(error, ExitFailure);
    return 0;
}

// serve's --reports, --halt-above and --halt-after; 0, or the exit code of a
// refusal already reported.
int ReadReportOptions(const Options& options, ServeSettings& settings)
{
    settings.reports.file = options.Get("reports");
    const bool halts = options.Has("halt-above") || options.Has("halt-after");
    if (halts && !(options.Has("halt-above") && options.Has("halt-after")))
        return Fail("--halt-above and --halt-after go together", ExitUsage);
    if (halts && settings.reports.file.empty())
        return Fail("--halt-above and --halt-after need --reports", ExitUsage);
    if (!halts)
        return 0;
    long after = 0;
    if (!ParseCount(options.Get("halt-after"), 1, 999999, after))
        return Fail("--halt-after must be a number from 1 to 999999", ExitUsage);
    settings.reports.haltAfter = static_cast<int>(after);
    const std::string rate = options.Get("halt-above");
    char* end = nullptr;
    const double value = std::strtod(rate.c_str(), &end);
    if (rate.empty() || *end != '\0' || !(value >= 0.0 && value < 1.0))
        return Fail("--halt-above must be a share from 0 to below 1, such as 0.2", ExitUsage);
    settings.reports.haltAbove = value;
    return 0;
}

// serve's --dashboard-port, --dashboard-host and --dashboard-token.
int ReadDashboardOptions(const Options& options, ServeSettings& settings)
{
    const bool asked = options.Has("dashboard-port");
    if (!asked && (options.Has("dashboard-host") || options.Has("dashboard-token")))
        return Fail("--dashboard-host and --dashboard-token need --dashboard-port", ExitUsage);
    if (!asked)
        return 0;
    long port = 0;
    if (!ParseCount(options.Get("dashboard-port"), 0, 65535, port))
        return Fail("--dashboard-port must be a number from 0 to 65535", ExitUsage);
    if (!options.Has("dashboard-token"))
        return Fail("--dashboard-port needs --dashboard-token", ExitUsage);
    if (settings.reports.file.empty())
        return Fail("--dashboard-port needs --reports", ExitUsage);
    settings.dashboard.port = static_cast<int>(port);
    settings.dashboard.host = options.Get("dashboard-host", "127.0.0.1");
    settings.dashboard.tokenFile = options.Get("dashboard-token");
    return 0;
}

int Serve(const std::vector<std::string>& arguments, const char* program)
{
    Options options;
    if (const int code = ParseCommand("serve", arguments, options); code != GoOn)
        return code;

    ServeSettings settings;
    boost::system::error_code code;
    settings.folder = boost::filesystem::canonical(options.Get("folder"), code);
    if (code || !boost::filesystem::is_directory(settings.folder, code))
        return Fail("release folder " + options.Get("folder") + " is not a folder", ExitFailure);
    settings.host = options.Get("host", "127.0.0.1");
    long port = DefaultPort();
    if (options.Has("port") && !ParseCount(options.Get("port"), 0, 65535, port))
        return Fail("--port must be a number from 0 to 65535", ExitUsage);
    settings.port = static_cast<uint16_t>(port);
    long threads = settings.threads;
    if (options.Has("threads") && !ParseCount(options.Get("threads"), 1, 4096, threads))
        return Fail("--threads must be a number from 1 to 4096", ExitUsage);
    settings.threads = static_cast<int>(threads);
    long loops = 0;
    if (options.Has("loops") && !ParseCount(options.Get("loops"), 1, 1024, loops))
        return Fail("--loops must be a number from 1 to 1024", ExitUsage);
    settings.loops = static_cast<int>(loops);
    for (const auto& timeout : {std::make_pair("head-timeout", &settings.headTimeoutSeconds),
                                std::make_pair("send-timeout", &settings.sendTimeoutSeconds)})
    {
        long seconds = *timeout.second;
        if (options.Has(timeout.first) &&
            !ParseCount(options.Get(timeout.first), 1, 3600, seconds))
            return Fail(std::string("--") + timeout.first + " must be a number from 1 to 3600",
                        ExitUsage);
        *timeout.second = static_cast<int>(seconds);
    }
    settings.affinityField = options.Get("affinity-field", BuildSettings::AffinityField);
    if (settings.affinityField.empty())
        return Fail("--affinity-field must not be empty", ExitUsage);

    if (options.Has("tls-cert") != options.Has("tls-key"))
        return Fail("--tls-cert and --tls-key go together", ExitUsage);
    settings.tlsCertificate = options.Get("tls-cert");
    settings.tlsKey = options.Get("tls-key");
    for (const std::string& file : {settings.tlsCertificate, settings.tlsKey})
        if (options.Has("tls-cert") && !boost::filesystem::is_regular_file(file, code))
            return Fail("TLS file " + file + " is not a readable file", ExitFailure);
    if (const int failed = ReadTimestampOptions(options, settings))
        return failed;
    if (const int failed = ReadReportOptions(options, settings))
        return failed;
    if (const int failed = ReadDashboardOptions(options, settings))
        return failed;

    ServeApplication application(settings);
    return application.run(std::vector<std::string>{program});
}
} // namespace

int main(int argc, char** argv)
{
    Quorvel::Platform::UseUtf8Paths();
    // Windows needs its socket library started; elsewhere this does nothing.
    Poco::Net::initializeNetwork();
    // The process's own arguments as UTF-8 (on Windows argv is in the ANSI
    // code page, which lacks most names).
    std::vector<std::string> arguments = Quorvel::Platform::ProcessArguments();
    if (arguments.empty())
        arguments.assign(argv + 1, argv + argc);
    if (arguments.empty())
        return Fail("no sub-command given", ExitUsage);
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    if (arguments[0] == "publish")
        return Publish(rest);
    if (arguments[0] == "serve")
        return Serve(rest, argv[0]);
    if (arguments[0] == "keygen")
        return Keygen(rest);
    if (arguments[0] == "timestamp")
        return Timestamp(rest);
    if (arguments[0] == "keys")
        return Keys(rest);
    using Management = int (*)(const Options&, std::ostream&, std::ostream&);
    for (const auto& [name, command] :
         {std::pair<const char*, Management>{"list", ListCommand}, {"verify", VerifyCommand},
          {"withdraw", WithdrawCommand}, {"prune", PruneCommand},
          {"rollout", RolloutCommand}, {"report", ReportCommand}})
    {
        if (arguments[0] != name)
            continue;
        Options options;
        if (const int code = ParseCommand(name, rest, options); code != GoOn)
            return code;
        return command(options, std::cout, std::cerr);
    }
    if (arguments[0] == "--help" || arguments[0] == "help")
    {
        std::cout << ProgramHelp();
        return 0;
    }
    if (arguments[0] == "--version")
    {
        std::cout << VersionText();
        return 0;
    }
    std::vector<std::string> names;
    for (const CommandSpec& command : Commands())
        names.push_back(command.name);
    const std::string meant = Quorvel::NearestName(arguments[0], names);
    return Fail("unknown sub-command '" + arguments[0] + "'" +
                    (meant.empty() ? "" : " (did you mean " + meant + "?)"),
                ExitUsage);
}
