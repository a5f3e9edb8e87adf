#include "updatemanager/release/ReleaseSignature.h"

#include "updatemanager/release/HexDigits.h"

#include <openssl/evp.h>

#include <memory>

namespace Quorvel::UpdateManager
{
namespace
{
constexpr size_t PublicKeySize = 32;
constexpr size_t SignatureSize = 64;

struct KeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

bool Verifies(const std::string& publicKey, const std::string& message,
              const std::string& signature)
{
    const std::string raw = HexBytes(publicKey);
    if (raw.size() != PublicKeySize)
        return false;
    const std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(raw.data()), raw.size()));
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    if (!key || !context)
        return false;
    // Ed25519 hashes the message itself: no digest is named.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}
} // namespace

bool IsPublicKeyText(const std::string& text)
{
    return IsLowerHex(text, 2 * PublicKeySize);
}

bool IsSignatureText(const std::string& text)
{
    return IsLowerHex(text, 2 * SignatureSize);
}

std::string HexText(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (unsigned char byte : bytes)
    {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

std::string HexBytes(const std::string& text)
{
    if (text.size() % 2 != 0)
        return "";
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2)
    {
        const int high = HexDigitValue(text[i]);
        const int low = HexDigitValue(text[i + 1]);
        if (high < 0 || low < 0)
            return "";
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

std::string Sha256Text(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1)
        return "";
    return HexText(std::string(reinterpret_cast<const char*>(digest), size));
}

std::string KeyIdOf(const std::string& publicKey)
{
    if (!IsPublicKeyText(publicKey))
        return "";
    return Sha256Text(HexBytes(publicKey)).substr(0, 16);
}

std::string KeyWithId(const std::vector<std::string>& publicKeys, const std::string& keyId)
{
    for (const std::string& key : publicKeys)
        if (!keyId.empty() && KeyIdOf(key) == keyId)
            return key;
    return "";
}

bool IsSignedByAny(const std::vector<std::string>& publicKeys, const std::string& message,
                   const std::string& signature)
{
    if (!IsSignatureText(signature))
        return false;
    const std::string raw = HexBytes(signature);
    for (const std::string& key : publicKeys)
        if (IsPublicKeyText(key) && Verifies(key, message, raw))
            return true;
    return false;
}
} // namespace Quorvel::UpdateManager
