#include "CommandLine.h"
#include "JUCEUpdaterApplication.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
juce::JUCEApplicationBase* CreateApplication()
{
    return new Quorvel::Updater::JUCEUpdaterApplication();
}
} // namespace

// The application's own entry: JUCE runs the application object, and once
// JUCE has shut down the product may replace this process. JUCE is given no
// arguments: the application reads the process's own (Platform::ProcessArguments).
int main()
{
    juce::JUCEApplicationBase::createInstance = &CreateApplication;
    juce::JUCEApplicationBase::main();
    Quorvel::Updater::RelaunchProduct();
    return 0;
}
