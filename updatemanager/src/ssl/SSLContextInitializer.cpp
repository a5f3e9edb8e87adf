#include "updatemanager/src/ssl/SSLContextInitializer.h"

#include "updatemanager/src/ssl/CaBundle.h"
#include "updatemanager/src/ssl/CaFile.h"
#include "updatemanager/src/ssl/MyEmptyPassphraseHandler.h"
#include "updatemanager/src/ssl/MyRejectCertificateHandler.h"

#include "common/CLog.h"
#include "common/LogCategories.h"
#include "common/Paths.h"
#include "common/Resources.h"
#include "platform/TrustStore.h"

#include <Poco/Exception.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/PrivateKeyFactory.h>
#include <Poco/Net/SSLManager.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>
#include <string>
#include <vector>

namespace Poco::Quorvel
{
namespace
{
const char* const Category = LogCategories::Init;
// Its registration also marks the set-up as done for the process.
const char* const FactoryName = "MyEmptyPassphraseHandler";

struct Handlers
{
    Poco::Net::SSLManager::PrivateKeyPassphraseHandlerPtr passphrase;
    Poco::Net::SSLManager::InvalidCertificateHandlerPtr certificate;
};

// Where the CA file may be written, in order; "" stands for the system's
// temporary folder (the resources folder reads "" while it is not defined).
std::vector<std::string> CandidateFolders()
{
    std::vector<std::string> folders{""};
    folders.push_back(::Quorvel::Resources::Instance()->GetResourcesFolder());
    std::string profile;
    if (::Quorvel::GetKnownFolderPath(::Quorvel::KnownFolder::Profile, profile))
        folders.push_back(profile);
    return folders;
}

// Where the system keeps its trusted roots apart from OpenSSL (Windows' ROOT
// store), they are added to the context's store; the count added.
int AddSystemRoots(Poco::Net::Context& context)
{
    X509_STORE* store = SSL_CTX_get_cert_store(context.sslContext());
    int added = 0;
    for (const std::string& der : ::Quorvel::Platform::SystemRootCertificates())
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
        X509* certificate = d2i_X509(nullptr, &bytes, static_cast<long>(der.size()));
        if (certificate == nullptr)
            continue;
        if (X509_STORE_add_cert(store, certificate) == 1)
            ++added;
        X509_free(certificate);
    }
    // A certificate the store refused leaves its reason queued.
    ERR_clear_error();
    return added;
}

// The bundle's certificates put into the context's store from memory, for
// when no folder takes the CA file; the count added.
int AddBundleCertificates(Poco::Net::Context& context, const std::vector<std::string>& bundle)
{
    std::string text;
    for (const std::string& line : bundle)
        text += line + "\n";
    BIO* pem = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
    if (pem == nullptr)
        return 0;
    X509_STORE* store = SSL_CTX_get_cert_store(context.sslContext());
    int added = 0;
    while (X509* certificate = PEM_read_bio_X509(pem, nullptr, nullptr, nullptr))
    {
        if (X509_STORE_add_cert(store, certificate) == 1)
            ++added;
        X509_free(certificate);
    }
    BIO_free(pem);
    // The end of the text leaves "no start line" queued.
    ERR_clear_error();
    return added;
}

// Loading the default store (OpenSSL's default paths) honours SSL_CERT_FILE
// and SSL_CERT_DIR, which users behind an inspecting proxy rely on. On
// Windows those paths are no trusted store (any user may create them), and
// the ROOT store takes their place.
Poco::Net::Context::Ptr MakeClientContext(const std::string& caLocation,
                                          const std::vector<std::string>& bundleInMemory)
{
    Poco::Net::Context::Params params;
    params.caLocation = caLocation;
    params.verificationMode = Poco::Net::Context::VERIFY_RELAXED;
    params.verificationDepth = 9;
    params.loadDefaultCAs = ::Quorvel::Platform::OpenSslDefaultLocationsAreTrusted();
    params.cipherList = "ALL:!ADH:!LOW:!EXP:!MD5:@STRENGTH";
    Poco::Net::Context::Ptr context =
        new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, params);
    context->enableExtendedCertificateVerification(true);
    if (!bundleInMemory.empty())
        QUORVEL_LOG(Category, LogInfo,
                    "TLS client context: " << AddBundleCertificates(*context, bundleInMemory)
                                           << " certificates of the CA bundle added from memory");
    if (!params.loadDefaultCAs)
        QUORVEL_LOG(Category, LogInfo,
                    "TLS client context: " << AddSystemRoots(*context)
                                           << " certificates of the system's ROOT store added");
    return context;
}

// Creates the context and makes it the client default; false (logged) when
// the library refuses it.
bool InstallContext(const Handlers& handlers, const std::string& caLocation,
                    const std::vector<std::string>& bundleInMemory = {})
{
    std::string errorText;
    try
    {
        Poco::Net::SSLManager::instance().initializeClient(
            handlers.passphrase, handlers.certificate,
            MakeClientContext(caLocation, bundleInMemory));
        return true;
    }
    catch (const Poco::Exception& error)
    {
        errorText = error.displayText();
    }
    catch (const std::exception& error)
    {
        errorText = error.what();
    }
    catch (...)
    {
        errorText = "unknown exception";
    }
    QUORVEL_LOG(Category, LogError, "Cannot create the TLS client context: " << errorText);
    return false;
}

bool SetUpWithCaFileIn(const std::string& folder, const std::vector<std::string>& bundle,
                       const Handlers& handlers)
{
    std::unique_ptr<CaFile> file;
    try
    {
        file = std::make_unique<CaFile>(folder, bundle);
    }
    catch (const Poco::Exception& error)
    {
        QUORVEL_LOG(Category, LogError, "Cannot write the CA file: " << error.displayText());
        return false;
    }
    catch (const std::exception& error)
    {
        QUORVEL_LOG(Category, LogError, "Cannot write the CA file: " << error.what());
        return false;
    }
    catch (...)
    {
        QUORVEL_LOG(Category, LogError, "Cannot write the CA file.");
        return false;
    }
    if (!InstallContext(handlers, file->Path()))
        return false;
    QUORVEL_LOG(Category, LogInfo,
                "TLS client context ready, CA bundle loaded from " << file->Path());
    return true;
}

void SetUp()
{
    Poco::Net::SSLManager& manager = Poco::Net::SSLManager::instance();
    QUORVEL_LOG(Category, LogDebug, "Setting up the TLS client context");
    const Handlers handlers{new MyEmptyPassphraseHandler(false),
                            new MyRejectCertificateHandler(false)};
    manager.initializeClient(handlers.passphrase, handlers.certificate, nullptr);
    manager.privateKeyFactoryMgr().setFactory(
        FactoryName, new Poco::Net::PrivateKeyFactoryImpl<MyEmptyPassphraseHandler>());

    const std::vector<std::string> bundle = CaBundle::Lines();
    // The library refuses a CA file without certificates; an empty bundle
    // needs no file, and the system store still applies.
    if (bundle.empty())
    {
        if (InstallContext(handlers, ""))
            QUORVEL_LOG(Category, LogInfo, "TLS client context ready, CA bundle empty");
        return;
    }
    for (const std::string& folder : CandidateFolders())
        if (SetUpWithCaFileIn(folder, bundle, handlers))
            return;
    // The library's own default context would drop the bundle and, on
    // Windows, the ROOT store: the context is made without the file instead.
    if (InstallContext(handlers, "", bundle))
        QUORVEL_LOG(Category, LogInfo, "TLS client context ready, CA bundle loaded from memory");
}
} // namespace

SSLContextInitializer::SSLContextInitializer()
{
    static std::mutex setUpLock;
    std::lock_guard<std::mutex> guard(setUpLock);
    try
    {
        if (Poco::Net::SSLManager::instance().privateKeyFactoryMgr().hasFactory(FactoryName))
            return;
        SetUp();
    }
    catch (const Poco::Exception& error)
    {
        QUORVEL_LOG(Category, LogError, "TLS set-up failed: " << error.displayText());
    }
}

SSLContextInitializer::~SSLContextInitializer() = default;
} // namespace Poco::Quorvel
