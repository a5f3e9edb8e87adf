#pragma once

#include <Poco/Net/PrivateKeyPassphraseHandler.h>

namespace Poco::Quorvel
{
// Answers every private-key passphrase request with the empty passphrase.
// Called by the TLS library only.
class MyEmptyPassphraseHandler : public Poco::Net::PrivateKeyPassphraseHandler
{
public:
    explicit MyEmptyPassphraseHandler(bool onServerSide);
    ~MyEmptyPassphraseHandler() override;

    void onPrivateKeyRequested(const void* sender, std::string& privateKey) override;
};
} // namespace Poco::Quorvel
