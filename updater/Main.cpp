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
// JUCE has shut down the product may replace this process.
int main(int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &CreateApplication;
    juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
    Quorvel::Updater::RelaunchProduct();
    return 0;
}
