// An HTTPS peer for tests that need a server outside the test's own process,
// such as one in a network namespace (started with "ip netns exec").
//
//   transfer_tls_peer ADDRESS READYFILE CERT KEY [CERT KEY ...]
//
// Serves each certificate/key pair on its own ephemeral port of ADDRESS and
// answers every request with 200 and "hello from the peer\n". Once listening
// it writes the ports, one per line and in order, to READYFILE (complete when
// it appears). Ends when killed, or after two minutes.
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/File.h>
#include <Poco/Thread.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace
{
class HelloHandler : public Poco::Net::HTTPRequestHandler
{
public:
    void handleRequest(Poco::Net::HTTPServerRequest&,
                       Poco::Net::HTTPServerResponse& response) override
    {
        static const std::string body = "hello from the peer\n";
        response.sendBuffer(body.data(), body.size());
    }
};

class HelloFactory : public Poco::Net::HTTPRequestHandlerFactory
{
public:
    Poco::Net::HTTPRequestHandler* createRequestHandler(
        const Poco::Net::HTTPServerRequest&) override
    {
        return new HelloHandler;
    }
};
} // namespace

int main(int argc, char** argv)
{
    if (argc < 5 || (argc - 3) % 2 != 0)
    {
        std::cerr << "usage: transfer_tls_peer ADDRESS READYFILE CERT KEY [CERT KEY ...]\n";
        return 64;
    }
    const std::string address = argv[1];
    const std::string readyFile = argv[2];
    std::vector<std::unique_ptr<Poco::Net::HTTPServer>> servers;
    std::string ports;
    try
    {
        for (int i = 3; i + 1 < argc; i += 2)
        {
            Poco::Net::Context::Ptr context = new Poco::Net::Context(
                Poco::Net::Context::TLS_SERVER_USE, argv[i + 1], argv[i], "",
                Poco::Net::Context::VERIFY_NONE);
            Poco::Net::SecureServerSocket socket(Poco::Net::SocketAddress(address, 0), 64, context);
            ports += std::to_string(socket.address().port()) + "\n";
            servers.push_back(std::make_unique<Poco::Net::HTTPServer>(
                new HelloFactory, socket, new Poco::Net::HTTPServerParams));
            servers.back()->start();
        }
    }
    catch (const Poco::Exception& error)
    {
        std::cerr << "transfer_tls_peer: " << error.displayText() << "\n";
        return 1;
    }
    const std::string partial = readyFile + ".partial";
    std::ofstream(partial) << ports;
    Poco::File(partial).renameTo(readyFile);
    Poco::Thread::sleep(120 * 1000);
    return 0;
}
