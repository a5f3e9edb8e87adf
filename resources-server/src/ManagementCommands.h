#pragma once

#include "resources-server/src/Options.h"

#include <iosfwd>

namespace Quorvel::Tools
{
// The release-management commands, their options already parsed and the
// required ones present. Each prints its result on `out` and its refusal on
// `err`, and answers the exit code: 0 done (verify: every check holds), 1 not.
int ListCommand(const Options& options, std::ostream& out, std::ostream& err);
int VerifyCommand(const Options& options, std::ostream& out, std::ostream& err);
int WithdrawCommand(const Options& options, std::ostream& out, std::ostream& err);
int PruneCommand(const Options& options, std::ostream& out, std::ostream& err);
int RolloutCommand(const Options& options, std::ostream& out, std::ostream& err);
// In ReportSummary.cpp.
int ReportCommand(const Options& options, std::ostream& out, std::ostream& err);
} // namespace Quorvel::Tools
