#pragma once

#include "resources-server/src/FileResponder.h"
#include "resources-server/src/RequestLog.h"
#include "resources-server/src/SecureBodyWriter.h"
#include "resources-server/src/WakeSignal.h"

#include <Poco/Net/PollSet.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Thread.h>
#include <Poco/Timestamp.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Quorvel::Tools
{
// Sends the bodies of file answers from one thread, each as fast as its
// client takes it: a slow or stalled download holds a socket and a file,
// never a thread. Plain connections get the file's bytes straight from the
// system where it can; TLS ones get them as records from a buffer of their
// own. A connection that takes nothing for the send timeout is cut. The
// request's log line is written when its body has gone or been cut; a kept
// connection then goes back to be waited on.
class BodyPump
{
public:
    // Gives back a kept connection whose body has gone, with the bytes of
    // the next request already read from it.
    using KeepConnection = std::function<void(Poco::Net::StreamSocket& socket, std::string& held)>;

    struct Transfer
    {
        Poco::Net::StreamSocket socket;
        // What the connection did not take of the answer yet (plain HTTP
        // only), sent before `body`; the head is sent already when empty.
        std::string front;
        int64_t frontHead = 0;  // bytes of the head at the start of `front`
        FileBody body;  // none when `count` is 0
        std::string held;
        bool keepAlive = false;
        // Written with the body bytes sent: those in `bodyBytes` went before.
        RequestLog::Entry entry;
        Poco::Timestamp start;    // of the request
    };

    BodyPump(RequestLog& log, std::chrono::seconds sendTimeout, KeepConnection keep);
    ~BodyPump();
    BodyPump(const BodyPump&) = delete;
    BodyPump& operator=(const BodyPump&) = delete;

    void Start();
    // Takes a transfer from any thread; false once stopping (it is not taken).
    bool Take(Transfer& transfer);
    // Cuts the transfers still running and waits for the thread.
    void Stop();
    // The descriptors the transfers taken and not ended hold: a socket and
    // a file each. Any thread.
    size_t Descriptors() const { return 2 * transfers.load(); }

private:
    struct Running
    {
        Transfer transfer;
        size_t frontSent = 0;
        int64_t sent = 0;  // of `body`
        std::chrono::steady_clock::time_point deadline;
        SecureBodyWriter secure;           // for a TLS connection
        Poco::Timespan sendTimeout;        // the connection's own, given back with it
    };
    using Transfers = std::map<const Poco::Net::SocketImpl*, Running>;

    void Run();
    void Admit(Transfers& running, Poco::Net::PollSet& polled);
    // One turn for every writable transfer; ends those done, failed or
    // past their deadline.
    void Turn(const Poco::Net::PollSet::SocketModeMap& events, Transfers& running,
              Poco::Net::PollSet& polled);
    // Sends what the client takes now; false when the transfer has ended.
    bool Pump(Running& item);
    // Sends what the client takes now of the front; false when it failed.
    static bool SendFront(Running& item);
    void Finish(Running& item);

    RequestLog& log;
    const std::chrono::seconds sendTimeout;
    KeepConnection keep;
    WakeSignal wake;
    std::atomic<size_t> transfers{0};

    std::mutex lock;  // guards the members below
    std::vector<Transfer> incoming;
    bool stopping = false;

    Poco::Thread thread;
};
} // namespace Quorvel::Tools
