#include "tests/support/AnswerSchema.h"

#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/StreamCopier.h>

#include <sstream>

namespace Quorvel::Testing
{
namespace
{
const std::string Python = "/usr/bin/python3";
const std::string Validator = std::string(TEST_SOURCE_DIR) + "/support/validate_answers.py";
const std::string Schema = std::string(TEST_SOURCE_DIR) + "/../docs/resources-answer.schema.json";
const std::string ReportSchema = std::string(TEST_SOURCE_DIR) + "/../docs/outcome-report.schema.json";

std::string Validate(const std::vector<std::string>& files, const std::string* input,
                     const std::string& schema = Schema)
{
    std::vector<std::string> arguments{Validator, schema};
    arguments.insert(arguments.end(), files.begin(), files.end());
    Poco::Pipe in, out;
    Poco::ProcessHandle handle = Poco::Process::launch(Python, arguments, &in, &out, &out);
    {
        Poco::PipeOutputStream stream(in);
        if (input != nullptr)
            stream << *input;
        stream.close();
    }
    Poco::PipeInputStream stream(out);
    std::string output;
    Poco::StreamCopier::copyToString(stream, output);
    const int code = handle.wait();
    if (code != 0 && output.empty())
        return "the validator " + Validator + " ended with code " + std::to_string(code);
    return code == 0 ? "" : output;
}
} // namespace

std::string AnswerFileProblems(const std::vector<std::string>& files)
{
    return Validate(files, nullptr);
}

std::string AnswerTextProblems(const std::string& answer)
{
    return Validate({"-"}, &answer);
}

std::string ReportTextProblems(const std::string& report)
{
    return Validate({"-"}, &report, ReportSchema);
}

std::string PublishedAnswerPath(const std::string& publishOutput)
{
    const std::string label = "  answer:";
    std::istringstream lines(publishOutput);
    // The first labelled line wins: in "  answer:    /a" the label takes 9 characters and the path
    // starts at 13.
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, label.size(), label) == 0)
            return line.substr(line.find_first_not_of(' ', label.size()));
    return "";
}
} // namespace Quorvel::Testing
