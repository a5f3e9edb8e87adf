#pragma once

// The update flow as its front ends drive it, for tests: a view that records
// every call as one line of text, and the front ends' 50 ms step.

#include "updater/UpdateFlow.h"

#include "tests/support/Polling.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace Quorvel::Testing
{
// Calls read "message TEXT", "progress VALUE", "download part of BYTES" (or
// "download all of BYTES" for a whole download), "install failed" and "quit".
class RecordingView : public Updater::UpdateFlowView
{
public:
    void ShowMessage(const std::string& text) override { calls.push_back("message " + text); }
    void ShowProgress(double progress) override
    {
        std::ostringstream line;
        line << "progress " << progress;
        calls.push_back(line.str());
    }
    // The fraction of a running download depends on the peer's pace; only a
    // whole one is told apart.
    void ShowDownloadProgress(double fraction, int64_t totalBytes) override
    {
        calls.push_back(std::string(fraction >= 1.0 ? "download all of " : "download part of ") +
                        std::to_string(totalBytes));
    }
    void ShowInstallFailed() override { calls.push_back("install failed"); }
    void RequestQuit() override { calls.push_back("quit"); }

    bool Said(const std::string& call) const
    {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    bool QuitAsked() const { return Said("quit"); }

    std::vector<std::string> calls;
};

// Steps the flow every 50 ms, as the front ends' timers do, until `done`;
// false when 30 s passed first.
inline bool TickUntil(Updater::UpdateFlow& flow, const std::function<bool()>& done)
{
    return WaitUntil(
        [&] {
            if (done())
                return true;
            flow.Tick();
            return false;
        },
        std::chrono::seconds(30), std::chrono::milliseconds(50));
}
} // namespace Quorvel::Testing
