#include "resources-server/src/CommandTable.h"

#include "resources-server/src/BaseUrl.h"

#include "common/BuildSettings.h"

#include <cctype>
#include <sstream>

namespace Quorvel::Tools
{
namespace
{
constexpr size_t OptionColumn = 28;

std::vector<OptionSpec> PublishOptions()
{
    return {
        {"folder", "DIR", "the release folder; created when missing", true},
        {"sku", "SKU", "the product's SKU", true},
        {"version", "VERSION", "the release's version: two to four numbers joined by dots", true},
        {"installer", "FILE", "the installer (or zip archive) to publish", true},
        {"type", "TYPE", "the product type (default soft)"},
        {"file-name", "NAME", "the installer's name on the site (default its own name)"},
        {"name", "NAME", "the product's name (default the SKU)"},
        {"release-notes", "FILE", "an HTML file (UTF-8) of release notes"},
        {"platform-min", "VERSION", "the lowest system version the release runs on"},
        {"platform-max", "VERSION", "the highest system version the release runs on"},
        {"platform-display", "TEXT", "the system versions, as people read them"},
        {"product-page", "URL", "the product's page"},
        {"faq-page", "URL", "the product's questions and answers"},
        {"buy-page", "URL", "where the product is bought"},
        {"resources-page", "URL", "the product's resources page"},
        {"channel", "CHANNEL", "publish to this affinity channel instead of the default one"},
        {"platform", "WORD", std::string("the platform word of the answer (default ") +
                                 BuildSettings::PlatformWord + ")"},
        {"base-url", "URL", "where the folder is served (default " + DefaultBaseUrl() + ")"},
        {"replace", "", "publish again a version that is published already"},
        {"downgrade", "", "publish a version below the channel's latest; signed, it says so"},
        {"rollout", "PERCENT", "offer the release to this share of installations, 0 to 100 "
                               "(default all)"},
        {"sign-key", "FILE", "sign the release with this private key"},
        {"expires", "DAYS|TIME",
         "with --sign-key: days (default 90, at most and default 7 with --downgrade) or a UTC "
         "time, 2031-12-31T23:59:59Z"},
    };
}

std::vector<OptionSpec> ServeOptions()
{
    return {
        {"folder", "DIR", "the release folder to serve", true},
        {"host", "HOST", "the address to listen on (default 127.0.0.1)"},
        {"port", "PORT", "the port to listen on; 0 for any free one (default " +
                             std::to_string(DefaultPort()) + ")"},
        {"threads", "N", "the most requests served at once (default 256)"},
        {"loops", "N", "event loops taking connections (default one a usable processor)"},
        {"affinity-field", "NAME", std::string("the request field naming the channel (default ") +
                                       BuildSettings::AffinityField + ")"},
        {"tls-cert", "FILE", "serve HTTPS with this certificate and its chain (PEM)"},
        {"tls-key", "FILE", "the certificate's unencrypted private key (PEM)"},
        {"head-timeout", "SECONDS", "answer 408 when a request head takes longer (default 10)"},
        {"send-timeout", "SECONDS", "cut a client that takes no data for this long (default 20)"},
        {"timestamp-key", "FILE", "renew the folder's timestamps with this timestamp key"},
        {"timestamp-valid", "DURATION", "with --timestamp-key: how long each timestamp holds "
                                        "(default 1d; renewed at half of it)"},
        {"reports", "FILE", "take updaters' outcome reports at /api/reports into this file"},
        {"halt-above", "RATE", "halt a rollout when more than this share of installs fail"},
        {"halt-after", "N", "with --halt-above: once N runs offered the release reported"},
        {"dashboard-port", "PORT", "with --reports: serve the release dashboard on this port"},
        {"dashboard-host", "HOST", "the dashboard's address (default 127.0.0.1)"},
        {"dashboard-token", "FILE", "the dashboard asks for the token on this file's first line"},
    };
}

std::vector<OptionSpec> KeygenOptions()
{
    return {{"out", "DIR", "the folder for the key pair; keep it outside the source tree", true},
            {"role", "ROLE", "release (default), timestamp (online) or root (offline)"}};
}

std::vector<OptionSpec> TimestampOptions()
{
    return {{"folder", "DIR", "the release folder", true},
            {"key", "FILE", "the timestamp private key (keygen --role timestamp)", true},
            {"valid", "DURATION", "how long the timestamps hold: a number and s, m, h or d "
                                  "(default 1d)"}};
}

std::vector<OptionSpec> KeysOptions()
{
    return {{"folder", "DIR", "the release folder", true},
            {"root-key", "FILE", "the root private key (keygen --role root)", true},
            {"release-key", "KEYS", "the release public keys to trust, joined by ';'", true},
            {"timestamp-key", "KEYS", "the timestamp public keys to trust, joined by ';'"},
            {"expires", "DAYS|TIME", "days (default 365) or a UTC time, 2031-12-31T23:59:59Z"},
            {"version", "N", "the statement's version (default one above the folder's)"}};
}

std::vector<OptionSpec> ListOptions()
{
    return {{"folder", "DIR", "the release folder", true}};
}

std::vector<OptionSpec> VerifyOptions()
{
    return {{"folder", "DIR", "the release folder", true},
            {"public-keys", "KEYS", "check signatures with these keys, joined by ';' (default "
                                    "the build's UPDATER_PUBLIC_KEYS)"}};
}

std::vector<OptionSpec> WithdrawOptions()
{
    return {{"folder", "DIR", "the release folder", true},
            {"sku", "SKU", "the product whose live release is withdrawn", true},
            {"version", "VERSION", "the live release's version", true},
            {"type", "TYPE", "the product type (default soft)"},
            {"channel", "CHANNEL", "withdraw from this channel instead of the default one"}};
}

std::vector<OptionSpec> RolloutOptions()
{
    return {{"folder", "DIR", "the release folder", true},
            {"sku", "SKU", "the product whose live release it is", true},
            {"percent", "PERCENT", "the share of installations offered it, 0 to 100", true},
            {"type", "TYPE", "the product type (default soft)"},
            {"channel", "CHANNEL", "the release of this channel instead of the default one"},
            {"platform", "WORD", std::string("the platform word of the answer (default ") +
                                     BuildSettings::PlatformWord + ")"}};
}

std::vector<OptionSpec> ReportOptions()
{
    return {{"reports", "FILE", "the report file serve --reports writes", true}};
}

std::vector<OptionSpec> PruneOptions()
{
    return {{"folder", "DIR", "the release folder", true},
            {"keep", "N", "unlinked versions kept per SKU and channel, the newest", true}};
}

std::string OptionWords(const OptionSpec& option)
{
    return "--" + option.name + (option.value.empty() ? "" : " " + option.value);
}
} // namespace

std::set<std::string> CommandSpec::ValueOptions() const
{
    std::set<std::string> names;
    for (const OptionSpec& option : options)
        if (!option.value.empty())
            names.insert(option.name);
    return names;
}

std::set<std::string> CommandSpec::Flags() const
{
    std::set<std::string> names{"help"};
    for (const OptionSpec& option : options)
        if (option.value.empty())
            names.insert(option.name);
    return names;
}

std::vector<std::string> CommandSpec::Required() const
{
    std::vector<std::string> names;
    for (const OptionSpec& option : options)
        if (option.required)
            names.push_back(option.name);
    return names;
}

const std::vector<CommandSpec>& Commands()
{
    static const std::vector<CommandSpec> commands{
        {"publish", "copy an installer into the release folder and write its answer",
         PublishOptions()},
        {"serve", "serve the release folder over HTTP or HTTPS", ServeOptions()},
        {"keygen", "make a key pair for signing releases, timestamps or keys", KeygenOptions()},
        {"timestamp", "sign a fresh timestamp for every signed entry of the folder",
         TimestampOptions()},
        {"keys", "sign with the root key which release and timestamp keys to trust",
         KeysOptions()},
        {"list", "show the live release of every SKU and channel", ListOptions()},
        {"verify", "check every answer and the files it links to before uploading",
         VerifyOptions()},
        {"withdraw", "take a live release back to the channel's previous one",
         WithdrawOptions()},
        {"prune", "remove old installers that no answer links to", PruneOptions()},
        {"rollout", "set the share of installations a live release is offered to",
         RolloutOptions()},
        {"report", "count the outcome reports per SKU, channel and version", ReportOptions()},
    };
    return commands;
}

const CommandSpec* FindCommand(const std::string& name)
{
    for (const CommandSpec& command : Commands())
        if (command.name == name)
            return &command;
    return nullptr;
}

std::string CommandHelp(const CommandSpec& command)
{
    std::ostringstream text;
    text << "Usage: resources-server " << command.name;
    for (const OptionSpec& option : command.options)
        if (option.required)
            text << " " << OptionWords(option);
    std::string sentence = command.summary;
    sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
    text << " [options]\n" << sentence << ".\n\nOptions:\n";
    for (const OptionSpec& option : command.options)
    {
        const std::string words = OptionWords(option);
        text << "  " << words << std::string(words.size() < OptionColumn ? OptionColumn - words.size() : 1, ' ')
             << option.description << (option.required ? " (required)" : "") << "\n";
    }
    text << "  --help" << std::string(OptionColumn - 6, ' ') << "print this text\n";
    return text.str();
}

std::string ProgramHelp()
{
    std::ostringstream text;
    text << "Usage: resources-server COMMAND [options]\n"
         << "Publishes product releases into a release folder and serves it.\n\nCommands:\n";
    for (const CommandSpec& command : Commands())
        text << "  " << command.name << std::string(OptionColumn - command.name.size(), ' ')
             << command.summary << "\n";
    text << "\n  resources-server COMMAND --help   the options of one command\n"
         << "  resources-server --version        the version and the built-in settings\n";
    return text.str();
}

std::string VersionText()
{
    std::ostringstream text;
    text << "resources-server " << BuildSettings::Version << "\n"
         << "platform word: " << BuildSettings::PlatformWord << "\n"
         << "default server: " << BuildSettings::DefaultServer << "\n"
         << "affinity field: " << BuildSettings::AffinityField << "\n";
    return text.str();
}
} // namespace Quorvel::Tools
