// Adds a certificate (PEM or DER file) to the current user's ROOT store, or
// removes it again: root_certificate add|remove FILE. Tests use it to make a
// private CA trusted by the system, as an administrator would.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <windows.h>
#include <wincrypt.h>

namespace
{
// Gives the certificate's DER bytes for either kind of file. The first call, without a buffer,
// asks for the decoded size, and the second decodes. Text without PEM header lines fails the first
// call and is taken as DER already.
std::vector<BYTE> Der(const std::string& text)
{
    DWORD size = 0;
    if (CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64HEADER,
                             nullptr, &size, nullptr, nullptr))
    {
        std::vector<BYTE> der(size);
        if (CryptStringToBinaryA(text.c_str(), static_cast<DWORD>(text.size()),
                                 CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr))
            return der;
    }
    return std::vector<BYTE>(text.begin(), text.end());
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    // The exit code is 2 for a wrong argument count, 3 when the store does not open or the file
    // gives no bytes, 1 when the command fails or is unknown, and 0 when it is done.
    const std::string command = argv[1];
    std::ifstream file(argv[2], std::ios::binary);
    // A file that cannot be opened reads as empty and so ends in code 3 below.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::vector<BYTE> der = Der(text);
    HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (store == nullptr || der.empty())
        return 3;
    bool done = false;
    // Replacing an existing copy lets the same certificate be added twice without an error.
    if (command == "add")
        done = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                                static_cast<DWORD>(der.size()),
                                                CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != FALSE;
    else if (command == "remove")
    {
        PCCERT_CONTEXT wanted = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(),
                                                             static_cast<DWORD>(der.size()));
        PCCERT_CONTEXT found =
            wanted == nullptr ? nullptr
                              : CertFindCertificateInStore(store, X509_ASN_ENCODING, 0,
                                                           CERT_FIND_EXISTING, wanted, nullptr);
        // A certificate that is not in the store counts as removed. CertDeleteCertificateFromStore
        // frees the found context even when it fails, so just the wanted one is freed below.
        done = found == nullptr || CertDeleteCertificateFromStore(found) != FALSE;
        if (wanted != nullptr)
            CertFreeCertificateContext(wanted);
    }
    CertCloseStore(store, 0);
    if (!done)
        std::fprintf(stderr, "root_certificate %s failed: %lu\n", command.c_str(), GetLastError());
    return done ? 0 : 1;
}
