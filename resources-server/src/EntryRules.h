#pragma once

#include <cstdint>
#include <string>

namespace Quorvel::Tools
{
// What clients compare alike: two to four dot-separated decimal numbers up to
// 65535, not all 0. The updater's own reading is lenient (a sign, runs of
// dots, a fifth part ignored); publishing holds to the plain form.
bool IsPublishableVersion(const std::string& version);

// The members of one answer entry that the release commands look at.
struct EntryFacts
{
    std::string sku;
    std::string version;
    std::string permalink;
    int64_t size = -1;
    std::string checksum;  // MD5, hexadecimal
    std::string sha256;    // the three below only in a signed entry
    std::string statement;
    std::string signature;
    int rolloutShare = 100; // percent of installations offered the release
    bool rolloutHalted = false;
    bool Signed() const { return !statement.empty() || !signature.empty(); }
};

// Reads an entry's JSON text and holds it to the rules of the answer schema
// (docs/resources-answer.schema.json) that a client depends on: a SKU, a
// publishable version, an http(s) link with a host, a size, an MD5, and in a
// signed entry a SHA-256, a statement and a signature of their forms. False
// with the first rule broken in `error`; `facts` holds what was read.
bool ReadEntryFacts(const std::string& json, EntryFacts& facts, std::string& error);
} // namespace Quorvel::Tools
