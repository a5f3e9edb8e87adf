// Linked only into updater_test_keys: before main, QUORVEL_TEST_REPORT_URL
// replaces the compiled-in report address, so that end-to-end tests can
// receive the reports of real runs. The updater users get has no such file.

#include "updater/OutcomeReporting.h"

#include <cstdlib>

namespace
{
bool TakeReportAddress()
{
    if (const char* address = std::getenv("QUORVEL_TEST_REPORT_URL"))
        Quorvel::Updater::OverrideReportAddress(address);
    return true;
}

const bool addressTaken = TakeReportAddress();
} // namespace
