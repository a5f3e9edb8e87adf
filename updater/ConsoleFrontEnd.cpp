#include "updater/ConsoleFrontEnd.h"

#include "updater/OutcomeReporting.h"

#include "platform/Console.h"

#include <thread>

namespace Quorvel::Updater
{
namespace
{
constexpr auto StepPeriod = std::chrono::milliseconds(50);
// A terminal line redrawn faster than this only flickers.
constexpr auto RedrawPeriod = std::chrono::milliseconds(200);

// Asks nothing of anyone: the check shows no progress.
class SilentView : public UpdateFlowView
{
public:
    void ShowMessage(const std::string&) override {}
    void ShowProgress(double) override {}
    void ShowInstallFailed() override {}
    void RequestQuit() override {}
};
} // namespace

ConsoleFrontEnd::ConsoleFrontEnd(std::ostream& stream, bool isTerminal)
    : out(stream), terminal(isTerminal)
{
}

ExitCode ConsoleFrontEnd::Run(const FlowSettings& settings, bool& relaunch)
{
    Platform::CountInterrupts();
    UpdateFlow flow(*this, settings);
    // Nobody reads a console message better for a pause before the exit.
    flow.failureLinger = std::chrono::milliseconds(0);
    if (flow.Start())
    {
        while (!quit)
        {
            if (Platform::InterruptCount() > 0)
            {
                flow.UserQuit();
                break;
            }
            std::this_thread::sleep_for(StepPeriod);
            flow.Tick();
        }
    }
    ReportOutcome(flow);
    KeepOutcomeReport(flow);
    relaunch = flow.RelaunchRequested();
    return flow.ExitCodeNow();
}

void ConsoleFrontEnd::ReportOutcome(const UpdateFlow& flow)
{
    EndProgressLine();
    const ExitCode code = flow.ExitCodeNow();
    if (code == ExitCode::Success)
    {
        out << (flow.OutcomeText().empty() ? std::string("Update installed.")
                                           : flow.OutcomeText() + ".")
            << std::endl;
        return;
    }
    out << "updater: " << flow.OutcomeText() << " (exit code " << ToInt(code) << ")" << std::endl;
}

void ConsoleFrontEnd::EndProgressLine()
{
    if (!progressLineOpen)
        return;
    out << "\n";
    progressLineOpen = false;
}

void ConsoleFrontEnd::ShowMessage(const std::string& text)
{
    if (text == lastMessage)
        return;
    lastMessage = text;
    EndProgressLine();
    out << text << std::endl;
}

void ConsoleFrontEnd::ShowProgress(double /*progress*/)
{
    // Installers report no progress that says more than their message.
}

void ConsoleFrontEnd::ShowDownloadProgress(double fraction, int64_t totalBytes)
{
    const auto now = ProgressMeter::Clock::now();
    meter.Update(fraction, totalBytes, now);
    if (terminal)
    {
        if (progressLineOpen && now - lastDrawn < RedrawPeriod && meter.Percent() < 100)
            return;
        // A stalled download would draw the same line on every tick.
        const std::string line = meter.Line();
        if (progressLineOpen && line == lastLine)
            return;
        lastDrawn = now;
        lastLine = line;
        // Back to the line's start and clear it: the new line may be shorter.
        out << "\r\x1b[K" << line << std::flush;
        progressLineOpen = true;
        return;
    }
    const int quarter = meter.Percent() / 25;
    if (quarter == lastQuarter)
        return;
    lastQuarter = quarter;
    out << "Downloading:" << meter.Line() << std::endl;
}

void ConsoleFrontEnd::ShowInstallFailed()
{
    // No one to press "Launch Installer" here: the flow is over.
    quit = true;
}

void ConsoleFrontEnd::RequestQuit()
{
    quit = true;
}

ExitCode RunCheck(const FlowSettings& settings, std::ostream& out, std::ostream& errors)
{
    SilentView view;
    UpdateFlow flow(view, settings);
    const ExitCode code = flow.Check(out);
    if (code != ExitCode::Success && code != ExitCode::UpdateAvailable)
        errors << "updater: " << flow.OutcomeText() << " (exit code " << ToInt(code) << ")"
               << std::endl;
    return code;
}
} // namespace Quorvel::Updater
