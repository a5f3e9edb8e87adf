#pragma once

#include <ctime>
#include <memory>
#include <string>

namespace Quorvel::Tools
{
// The vendor's Ed25519 release-signing key, by OpenSSL. The private key file
// is PKCS#8 PEM (what `openssl genpkey -algorithm ed25519` writes); the public
// key is shown in the form the UPDATER_PUBLIC_KEYS setting takes (64
// lower-case hexadecimal digits).
class SigningKey
{
public:
    // File names that MakeKeyPair writes in its folder for a release key;
    // a key of another role is named ROLE-signing.key and ROLE-signing.pub.
    static constexpr const char* PrivateKeyName = "release-signing.key";
    static constexpr const char* PublicKeyName = "release-signing.pub";
    static std::string PrivateKeyNameOf(const std::string& role);
    static std::string PublicKeyNameOf(const std::string& role);

    // Makes a new key pair in `folder` (created when missing): the private key
    // readable and writable by its owner alone, and beside it the public key
    // text and a line feed. Refuses, changing nothing, when either file
    // exists. False with a one-line reason in `error`.
    static bool MakeKeyPair(const std::string& folder, std::string& publicKey,
                            std::string& error, const std::string& role = "release");

    // Reads a private key file; false with a reason when it cannot be read or
    // is not an Ed25519 private key.
    bool Load(const std::string& path, std::string& error);
    // The loaded key's public half in the setting's form.
    std::string PublicKeyText() const;
    // The signature of `message` in hexadecimal (128 digits); "" when signing
    // fails.
    std::string Sign(const std::string& message) const;

    SigningKey();
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

private:
    struct Key;
    std::unique_ptr<Key> key;
};
} // namespace Quorvel::Tools
