#include "platform/CodeSignature.h"

#include "platform/windows/LastError.h"
#include "platform/windows/WideText.h"

#include <windows.h>
// After windows.h, which they need.
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

namespace Quorvel::Platform
{
namespace
{
std::string Hex(const BYTE* bytes, DWORD size)
{
    static const char Digits[] = "0123456789abcdef";
    std::string text;
    for (DWORD i = 0; i < size; ++i)
    {
        text += Digits[bytes[i] >> 4];
        text += Digits[bytes[i] & 0xF];
    }
    return text;
}

// The leaf certificate of the first signer that the verifier checked.
const CERT_CONTEXT* SignerCertificate(HANDLE state)
{
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(state);
    CRYPT_PROVIDER_SGNR* signer =
        provider != nullptr ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT* certificate =
        signer != nullptr ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
    return certificate != nullptr ? certificate->pCert : nullptr;
}

// Who signed: false when the verifier kept no certificate to name.
bool ReadSigner(HANDLE state, CodeSignature& signature)
{
    const CERT_CONTEXT* certificate = SignerCertificate(state);
    if (certificate == nullptr)
        return false;
    wchar_t name[512] = {};
    CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 512);
    signature.subject = Windows::Utf8FromWide(name);
    BYTE hash[32];
    DWORD size = sizeof hash;
    if (!CryptHashCertificate(0, CALG_SHA_256, 0, certificate->pbCertEncoded,
                              certificate->cbCertEncoded, hash, &size))
        return false;
    signature.thumbprint = Hex(hash, size);
    return true;
}
} // namespace

CodeSignature CheckCodeSignature(const std::string& path)
{
    CodeSignature signature;
    const std::wstring file = Windows::WideFromUtf8(path);
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof fileInfo;
    fileInfo.pcwszFilePath = file.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof data;
    data.dwUIChoice = WTD_UI_NONE;
    // An update must not hang on a revocation server that cannot be reached.
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const HWND noWindow = static_cast<HWND>(INVALID_HANDLE_VALUE);
    const LONG status = WinVerifyTrust(noWindow, &action, &data);
    if (status != ERROR_SUCCESS)
        signature.problem = Windows::ErrorText(static_cast<unsigned long>(status));
    else if (!ReadSigner(data.hWVTStateData, signature))
        signature.problem = "the verifier names no signer certificate";
    else
        signature.trusted = true;
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(noWindow, &action, &data);
    return signature;
}
} // namespace Quorvel::Platform
