#pragma once

// The commands the README gives, as a reader types them. Tests run these texts
// as they stand and check that the README still shows them, so a command
// changed in the README fails here until a test runs the new one.

#include "tests/support/TempDir.h"

#include <boost/filesystem/operations.hpp>

#include <string>
#include <vector>

namespace Quorvel::Testing::Readme
{
inline const std::string Demo = "scripts/demo.sh";
inline const std::string DemoWithLog = "QUORVEL_LOG=1 QUORVEL_LOG_LEVEL=0 scripts/demo.sh";
// What the demo runs; PORT, TIME and ~ stand for the values of the run.
inline const std::string DemoUpdater =
    "build/bin/updater --product-sku QVDEMO --server 127.0.0.1:PORT -- "
    "~/.local/share/quorvel-demo/demo-product --from-demo TIME";
inline const std::string Publish =
    "build/bin/resources-server publish --folder releases --sku ABC --version 2.1.0 \\\n"
    "    --installer dist/abc-setup-2.1.0.exe --name \"Abc Studio\" \\\n"
    "    --release-notes notes.html --base-url https://updates.example.com";
inline const std::string Serve = "build/bin/resources-server serve --folder releases --port 8642";
inline const std::string Keygen = "build/bin/resources-server keygen --out keys";
inline const std::string PublishSigned =
    "build/bin/resources-server publish --folder releases --sku ABC --version 2.1.0 \\\n"
    "    --installer dist/abc-setup-2.1.0.exe --sign-key keys/release-signing.key";

inline std::string SourceRoot()
{
    return boost::filesystem::canonical(std::string(TEST_SOURCE_DIR) + "/..").string();
}

// The texts that describe the tools: the README.
inline std::vector<std::string> Texts()
{
    std::vector<std::string> texts;
    const std::string text = ReadFile(SourceRoot() + "/README.md");
    if (text.find("resources-server") != std::string::npos)
        texts.push_back(text);
    return texts;
}

// True when `text` shows `command` as a code block: every line indented by
// four blanks, whole lines.
inline bool ShowsAsCodeBlock(const std::string& text, const std::string& command)
{
    std::string block = "\n    ";
    for (const char c : command)
        block += c == '\n' ? std::string("\n    ") : std::string(1, c);
    return (text + "\n").find(block + "\n") != std::string::npos;
}

// How many of the README texts do not show `command`; -1 when there is no
// README text about the tools at all.
inline int TextsNotShowing(const std::string& command)
{
    const std::vector<std::string> texts = Texts();
    if (texts.empty())
        return -1;
    int missing = 0;
    for (const std::string& text : texts)
        if (!ShowsAsCodeBlock(text, command))
            ++missing;
    return missing;
}
} // namespace Quorvel::Testing::Readme
