#include "updatemanager/src/ChunkedBody.h"

#include "updatemanager/release/HexDigits.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace Quorvel::UpdateManager
{
namespace
{
// Bounds on what a hostile server can make the decoder hold or loop over.
constexpr size_t MaxLineLength = 4096;
constexpr int MaxTrailerLines = 100;
// 15 hexadecimal digits stay below 2^60: no overflow, far beyond any file.
constexpr size_t MaxSizeDigits = 15;
constexpr size_t FillSize = 16384;
} // namespace

ChunkedBody::ChunkedBody(Source source) : source(std::move(source)) {}

ChunkedBody::Outcome ChunkedBody::State() const
{
    return outcome;
}

void ChunkedBody::MarkCut()
{
    End(Outcome::Cut);
}

// The first ending wins: MarkCut after a complete body leaves it Complete.
void ChunkedBody::End(Outcome ending)
{
    if (outcome == Outcome::Open)
        outcome = ending;
    step = Step::Done;
}

bool ChunkedBody::Fill()
{
    if (pendingStart == pending.size())
    {
        pending.clear();
        pendingStart = 0;
    }
    const size_t kept = pending.size();
    pending.resize(kept + FillSize);
    const int count = source(&pending[kept], static_cast<int>(FillSize));
    // Shrinks to the bytes that arrived; a negative count is treated as none.
    pending.resize(kept + static_cast<size_t>(std::max(count, 0)));
    if (count > 0)
        return true;
    End(Outcome::Cut);
    return false;
}

// Takes all pending bytes even without a newline and keeps them in the line member, so "1" in one
// read and "A\r\n" in the next still give "1A".
bool ChunkedBody::TakeLine(std::string& text)
{
    const size_t newline = pending.find('\n', pendingStart);
    const size_t end = newline == std::string::npos ? pending.size() : newline;
    line.append(pending, pendingStart, end - pendingStart);
    pendingStart = newline == std::string::npos ? pending.size() : newline + 1;
    if (line.size() > MaxLineLength)
    {
        End(Outcome::BadFraming);
        return false;
    }
    if (newline == std::string::npos)
        return false;
    // Checked only once the newline is in, so a CR and LF split between two reads still match; a
    // bare LF also ends a line.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    text = std::move(line);
    line.clear();
    return true;
}

bool ChunkedBody::StartChunk(const std::string& text)
{
    size_t digits = 0;
    unsigned long long size = 0;
    // For "1A;x" the loop stops at ';' with two digits and size 1 * 16 + 10 = 26.
    for (; digits < text.size() && HexDigitValue(text[digits]) >= 0; ++digits)
        size = size * 16 + static_cast<unsigned long long>(HexDigitValue(text[digits]));
    const bool endsWell = digits == text.size() || text[digits] == ';' ||
                          text[digits] == ' ' || text[digits] == '\t';
    if (digits == 0 || digits > MaxSizeDigits || !endsWell)
    {
        End(Outcome::BadFraming);
        return false;
    }
    chunkLeft = size;
    step = size == 0 ? Step::Trailer : Step::Data;
    return true;
}

int ChunkedBody::Read(char* out, int size)
{
    while (outcome == Outcome::Open && size > 0)
    {
        if (step == Step::Data)
        {
            if (pendingStart == pending.size() && !Fill())
                return 0;
            const size_t count = std::min<unsigned long long>(
                {pending.size() - pendingStart, chunkLeft, static_cast<unsigned long long>(size)});
            std::memcpy(out, pending.data() + pendingStart, count);
            pendingStart += count;
            chunkLeft -= count;
            if (chunkLeft == 0)
                step = Step::DataEnd;
            return static_cast<int>(count);
        }
        std::string text;
        if (!TakeLine(text))
        {
            // TakeLine also fails after ending the body on an overlong line; only an unfinished
            // line needs more bytes.
            if (outcome == Outcome::Open)
                Fill();
            continue;
        }
        switch (step)
        {
        case Step::SizeLine:
            StartChunk(text);
            break;
        case Step::DataEnd:
            if (!text.empty())
                End(Outcome::BadFraming);
            step = outcome == Outcome::Open ? Step::SizeLine : Step::Done;
            break;
        case Step::Trailer:
            if (text.empty())
                End(Outcome::Complete);
            else if (++trailerLines > MaxTrailerLines)
                End(Outcome::BadFraming);
            break;
        default:
            break;
        }
    }
    return 0;
}
} // namespace Quorvel::UpdateManager
