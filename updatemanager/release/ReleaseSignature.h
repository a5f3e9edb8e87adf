#pragma once

#include <string>
#include <vector>

namespace Quorvel::UpdateManager
{
// Ed25519 signatures of release statements, by OpenSSL. A public key is
// written as its 32 raw bytes in 64 lower-case hexadecimal digits (the form
// of the UPDATER_PUBLIC_KEYS setting), a signature as its 64 bytes in 128.
// Any thread may call these.

bool IsPublicKeyText(const std::string& text);
bool IsSignatureText(const std::string& text);

// Lower-case hexadecimal of bytes, and back; HexBytes gives nothing ("")
// unless the text is an even count of hexadecimal digits.
std::string HexText(const std::string& bytes);
std::string HexBytes(const std::string& text);

// The SHA-256 of a text (or bytes) in 64 lower-case hexadecimal digits: how
// a timestamp names the release statement it covers.
std::string Sha256Text(const std::string& text);

// A public key's id as a statement names it: the first 8 bytes of the
// SHA-256 of its 32 raw bytes, in 16 lower-case hexadecimal digits; "" when
// the text is not a public key.
std::string KeyIdOf(const std::string& publicKey);

// The key of `publicKeys` whose id is `keyId`; "" when none has it.
std::string KeyWithId(const std::vector<std::string>& publicKeys, const std::string& keyId);

// True when `signature` is a valid signature of `message` by one of the
// public keys. A malformed key or signature counts as not valid.
bool IsSignedByAny(const std::vector<std::string>& publicKeys, const std::string& message,
                   const std::string& signature);
} // namespace Quorvel::UpdateManager
