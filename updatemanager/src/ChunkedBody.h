#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace Quorvel::UpdateManager
{
// Decodes a body sent with "Transfer-Encoding: chunked" from the raw bytes of
// the connection, and tells a body that ended with its last (zero-size) chunk
// from one whose connection ended before it. The HTTP library's own chunked
// stream reports both as a plain end of file. One thread uses it.
class ChunkedBody
{
public:
    // Reads up to `size` raw bytes into `buffer`; 0 when the connection has
    // ended. May throw (a network error): Read passes it on.
    using Source = std::function<int(char* buffer, int size)>;

    enum class Outcome
    {
        Open,       // more body may follow
        Complete,   // the last chunk and the trailer arrived
        Cut,        // the connection ended before the last chunk
        BadFraming, // the bytes are not chunked framing
    };

    explicit ChunkedBody(Source source);

    // Up to `size` body bytes into `out`; 0 once the body has ended, with
    // the reason in State.
    int Read(char* out, int size);
    Outcome State() const;
    // Marks the body cut (the caller saw its source fail).
    void MarkCut();

private:
    enum class Step
    {
        SizeLine,
        Data,
        DataEnd,
        Trailer,
        Done,
    };

    bool Fill();
    // One framing line, without its CR LF; false while it is incomplete.
    bool TakeLine(std::string& line);
    bool StartChunk(const std::string& line);
    void End(Outcome outcome);

    Source source;
    Outcome outcome = Outcome::Open;
    Step step = Step::SizeLine;
    unsigned long long chunkLeft = 0;
    int trailerLines = 0;
    std::string pending; // raw bytes received and not yet decoded
    size_t pendingStart = 0;
    std::string line;
};
} // namespace Quorvel::UpdateManager
