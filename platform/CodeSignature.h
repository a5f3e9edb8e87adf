#pragma once

#include <string>

namespace Quorvel::Platform
{
// A program or package file's code signature as the system's own verifier
// judges it (Authenticode through WinVerifyTrust on Windows): whether the
// signature, the file's hash and the certificate chain up to a trusted root
// hold, and who signed it.
struct CodeSignature
{
    bool trusted = false;   // the verifier accepts the file as signed
    std::string subject;    // the signer certificate's subject name, when trusted
    std::string thumbprint; // SHA-256 of the signer certificate, 64 lower-case hexadecimal digits
    std::string problem;    // why not trusted: the system's message
};

// Asks the system's verifier about the file at `path` (UTF-8). Where the
// system has none (POSIX), nothing is trusted. Any thread.
CodeSignature CheckCodeSignature(const std::string& path);
} // namespace Quorvel::Platform
