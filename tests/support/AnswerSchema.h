#pragma once

#include <string>
#include <vector>

namespace Quorvel::Testing
{
// Checks resources answers against the repository's answer schema
// (docs/resources-answer.schema.json) with Debian's python3-jsonschema, run
// as tests/support/validate_answers.py. Each returns the problems found, one
// per line naming the file and the member, or "" when every answer is valid;
// a validator that cannot run is a problem too.
std::string AnswerFileProblems(const std::vector<std::string>& files);
std::string AnswerTextProblems(const std::string& answer);
// The same for one outcome report document against docs/outcome-report.schema.json.
std::string ReportTextProblems(const std::string& report);

// The answer path that `resources-server publish` prints ("  answer:    PATH").
std::string PublishedAnswerPath(const std::string& publishOutput);
} // namespace Quorvel::Testing
