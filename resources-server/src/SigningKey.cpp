#include "resources-server/src/SigningKey.h"

#include "updatemanager/release/ReleaseSignature.h"

#include "platform/OwnFile.h"
#include "platform/SystemError.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <boost/filesystem/operations.hpp>

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace fs = boost::filesystem;

namespace Quorvel::Tools
{
namespace
{
struct KeyFree
{
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextFree
{
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct BioFree
{
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using KeyPointer = std::unique_ptr<EVP_PKEY, KeyFree>;

KeyPointer NewKey()
{
    const std::unique_ptr<EVP_PKEY_CTX, ContextFree> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
    EVP_PKEY* made = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_keygen(context.get(), &made) != 1)
        return nullptr;
    return KeyPointer(made);
}

std::string PublicText(EVP_PKEY* key)
{
    unsigned char raw[32];
    size_t size = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key, raw, &size) != 1 || size != sizeof raw)
        return "";
    return UpdateManager::HexText(std::string(reinterpret_cast<const char*>(raw), size));
}

std::string PrivatePem(EVP_PKEY* key)
{
    const std::unique_ptr<BIO, BioFree> memory(BIO_new(BIO_s_mem()));
    if (!memory || PEM_write_bio_PrivateKey(memory.get(), key, nullptr, nullptr, 0, nullptr,
                                            nullptr) != 1)
        return "";
    char* data = nullptr;
    const long size = BIO_get_mem_data(memory.get(), &data);
    return size > 0 ? std::string(data, static_cast<size_t>(size)) : "";
}

// Created exclusively with the owner's permissions from the start: a file
// made first and narrowed later could be opened by another user meanwhile.
bool WritePrivateFile(const fs::path& path, const std::string& content, std::string& error)
{
    const int descriptor = Platform::CreatePrivateFile(path, error);
    if (descriptor < 0)
        return false;
    size_t written = 0;
    while (written < content.size())
    {
        const ssize_t count = ::write(descriptor, content.data() + written, content.size() - written);
        if (count <= 0)
            break;
        written += static_cast<size_t>(count);
    }
    const bool closed = ::close(descriptor) == 0;
    if (written == content.size() && closed)
        return true;
    error = "cannot write " + path.string();
    boost::system::error_code ignored;
    fs::remove(path, ignored);
    return false;
}
} // namespace

struct SigningKey::Key
{
    KeyPointer pointer;
};

SigningKey::SigningKey() = default;
SigningKey::~SigningKey() = default;

std::string SigningKey::PrivateKeyNameOf(const std::string& role)
{
    return role + "-signing.key";
}

std::string SigningKey::PublicKeyNameOf(const std::string& role)
{
    return role + "-signing.pub";
}

bool SigningKey::MakeKeyPair(const std::string& folder, std::string& publicKey,
                             std::string& error, const std::string& role)
{
    const fs::path privatePath = fs::path(folder) / PrivateKeyNameOf(role);
    const fs::path publicPath = fs::path(folder) / PublicKeyNameOf(role);
    boost::system::error_code code;
    for (const fs::path& path : {privatePath, publicPath})
        if (fs::exists(fs::symlink_status(path, code)))
        {
            error = path.string() + " exists already; a key pair is never overwritten";
            return false;
        }
    fs::create_directories(folder, code);
    if (code)
    {
        error = "cannot create folder " + folder + ": " + code.message();
        return false;
    }
    const KeyPointer key = NewKey();
    const std::string pem = key ? PrivatePem(key.get()) : "";
    publicKey = key ? PublicText(key.get()) : "";
    if (pem.empty() || publicKey.empty())
    {
        error = "OpenSSL could not make an Ed25519 key";
        return false;
    }
    if (!WritePrivateFile(privatePath, pem, error))
        return false;
    std::ofstream publicFile(publicPath.c_str(), std::ios::binary | std::ios::trunc);
    publicFile << publicKey << "\n";
    publicFile.close();
    if (!publicFile)
    {
        error = "cannot write " + publicPath.string();
        fs::remove(privatePath, code);
        fs::remove(publicPath, code);
        return false;
    }
    return true;
}

bool SigningKey::Load(const std::string& path, std::string& error)
{
    key.reset();
    const std::unique_ptr<BIO, BioFree> file(BIO_new_file(path.c_str(), "rb"));
    if (!file)
    {
        error = "cannot read signing key " + path;
        return false;
    }
    KeyPointer loaded(PEM_read_bio_PrivateKey(file.get(), nullptr, nullptr, nullptr));
    if (!loaded || EVP_PKEY_get_id(loaded.get()) != EVP_PKEY_ED25519)
    {
        error = "signing key " + path + " is not an Ed25519 private key in PEM form";
        return false;
    }
    key = std::make_unique<Key>();
    key->pointer = std::move(loaded);
    return true;
}

std::string SigningKey::PublicKeyText() const
{
    return key ? PublicText(key->pointer.get()) : "";
}

std::string SigningKey::Sign(const std::string& message) const
{
    if (!key)
        return "";
    const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    unsigned char signature[64];
    size_t size = sizeof signature;
    // Ed25519 hashes the message itself: no digest is named.
    if (!context ||
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key->pointer.get()) != 1 ||
        EVP_DigestSign(context.get(), signature, &size,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
        return "";
    return UpdateManager::HexText(std::string(reinterpret_cast<const char*>(signature), size));
}
} // namespace Quorvel::Tools
