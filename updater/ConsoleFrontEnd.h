#pragma once

#include "updater/ConsoleProgress.h"
#include "updater/ExitCodes.h"
#include "updater/UpdateFlow.h"

#include <ostream>
#include <string>

namespace Quorvel::Updater
{
// The console front end of the update flow: messages and the outcome as
// lines on `out`, and the download's progress either redrawn in place on one
// line (a terminal) or as a plain line at each quarter (a log or a pipe).
// The thread that runs it drives the flow.
class ConsoleFrontEnd : public UpdateFlowView
{
public:
    ConsoleFrontEnd(std::ostream& out, bool terminal);

    // Runs the whole update: the flow's step every 50 ms until it is over or
    // the user interrupts it (Ctrl-C: cancelled). Sets `relaunch` when the
    // product is to be started again; answers the exit code.
    ExitCode Run(const FlowSettings& settings, bool& relaunch);

    // UpdateFlowView
    void ShowMessage(const std::string& text) override;
    void ShowProgress(double progress) override;
    void ShowDownloadProgress(double fraction, int64_t totalBytes) override;
    void ShowInstallFailed() override;
    void RequestQuit() override;

private:
    void EndProgressLine();
    void ReportOutcome(const UpdateFlow& flow);

    std::ostream& out;
    bool terminal;
    bool quit = false;
    bool progressLineOpen = false;
    std::string lastMessage;
    ProgressMeter meter;
    int lastQuarter = -1;
    ProgressMeter::Clock::time_point lastDrawn;
    std::string lastLine;
};

// Check only: the latest version and the verdict on `out`, a failure on
// `errors`; answers the exit code.
ExitCode RunCheck(const FlowSettings& settings, std::ostream& out, std::ostream& errors);
} // namespace Quorvel::Updater
