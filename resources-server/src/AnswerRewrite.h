#pragma once

#include <boost/property_tree/ptree_fwd.hpp>

#include <functional>
#include <string>

namespace Quorvel::Tools
{
struct RewriteCount
{
    int answers = 0; // answer files rewritten
    int entries = 0; // entries changed
};

// Applies `change` to every entry of every answer a release folder holds (the
// default channel's and each channel's); `change` says whether it changed the
// entry. An answer with a changed entry is replaced whole by rename, so a
// reader sees the old or the new answer. False with a one-line reason when an
// answer cannot be read or written, or `change` fails (it sets the reason);
// answers done before that keep their change.
using EntryChange = std::function<bool(boost::property_tree::ptree& entry, bool& changed,
                                       std::string& error)>;
bool RewriteAnswers(const std::string& folder, const EntryChange& change, RewriteCount& count,
                    std::string& error);
} // namespace Quorvel::Tools
