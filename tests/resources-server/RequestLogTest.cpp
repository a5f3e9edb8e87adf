#include "resources-server/src/RequestLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

namespace Quorvel::Testing
{
namespace
{
using Tools::RequestLog;

// A stream that records what reaches it and what was flushed, and notes
// when two threads are inside it at once. Each write yields on the way, so
// writes that overlap are likely to be seen overlapping. Until `Release`,
// a held sink keeps its first writer inside.
class RecordingSink : public std::streambuf
{
public:
    explicit RecordingSink(bool held = false) : held(held) {}

    void WaitForWriter()
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [this] { return entered; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> guard(lock);
        held = false;
        changed.notify_all();
    }

    std::string written;
    size_t flushed = 0;  // bytes of `written` that had been flushed
    std::atomic<bool> overlapped{false};

protected:
    std::streamsize xsputn(const char* data, std::streamsize size) override
    {
        Enter();
        written.append(data, static_cast<size_t>(size));
        std::this_thread::yield();
        Leave();
        return size;
    }
    int_type overflow(int_type c) override
    {
        Enter();
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            written.push_back(traits_type::to_char_type(c));
        Leave();
        return traits_type::not_eof(c);
    }
    int sync() override
    {
        Enter();
        flushed = written.size();
        Leave();
        return 0;
    }

private:
    void Enter()
    {
        if (inside.fetch_add(1) != 0)
            overlapped = true;
        std::unique_lock<std::mutex> guard(lock);
        entered = true;
        changed.notify_all();
        changed.wait(guard, [this] { return !held; });
    }
    void Leave() { inside.fetch_sub(1); }

    std::atomic<int> inside{0};
    std::mutex lock;
    std::condition_variable changed;
    bool held;
    bool entered = false;
};

struct ManyWritersCase
{
    const char* name;
    int threads;
    int linesEach;
    size_t lineBytes;  // of each line's filler
};

void PrintTo(const ManyWritersCase& test, std::ostream* out)
{
    *out << test.name;
}

class ManyWriters : public ::testing::TestWithParam<ManyWritersCase>
{
};

// Each line reads "T N FILLER": the thread, its count, and `bytes` of filler.
std::string LineOf(int thread, int count, size_t bytes)
{
    return std::to_string(thread) + ' ' + std::to_string(count) + ' ' +
           std::string(bytes, static_cast<char>('a' + thread % 26));
}

TEST_P(ManyWriters, GetEveryLineWholeInTheirOrderAndFlushed)
{
    const ManyWritersCase& test = GetParam();
    RecordingSink sink;
    std::ostream out(&sink);
    {
        RequestLog log(out);
        std::vector<std::thread> writers;
        for (int t = 0; t < test.threads; ++t)
            writers.emplace_back([&, t] {
                for (int n = 0; n < test.linesEach; ++n)
                    log.Write(LineOf(t, n, test.lineBytes));
            });
        for (auto& writer : writers)
            writer.join();
    }
    EXPECT_FALSE(sink.overlapped) << "two threads wrote to the stream at once";
    EXPECT_EQ(sink.flushed, sink.written.size()) << "lines were left unflushed";
    std::map<int, int> next;  // by thread: the count its next line must carry
    std::istringstream lines(sink.written);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        int thread = -1;
        int count = -1;
        std::string filler;
        fields >> thread >> count >> filler;
        ASSERT_EQ(line, LineOf(thread, count, test.lineBytes)) << "a line was cut or mixed";
        ASSERT_EQ(count, next[thread]) << "thread " << thread << "'s lines out of order";
        ++next[thread];
    }
    EXPECT_EQ(sink.written.back(), '\n');
    ASSERT_EQ(next.size(), static_cast<size_t>(test.threads));
    for (const auto& [thread, count] : next)
        EXPECT_EQ(count, test.linesEach) << "thread " << thread << " lost lines";
}

INSTANTIATE_TEST_SUITE_P(
    RequestLog, ManyWriters,
    ::testing::Values(ManyWritersCase{"OneThread", 1, 200, 40},
                      ManyWritersCase{"ManyThreadsShortLines", 8, 2000, 40},
                      // Longer than a stream's buffer: a few fill what is gathered.
                      ManyWritersCase{"ManyThreadsLongLines", 4, 50, 100000},
                      ManyWritersCase{"LinesLongerThanAllThatIsGathered", 2, 4, 1500000}),
    [](const ::testing::TestParamInfo<ManyWritersCase>& info) { return info.param.name; });

// Asked of a writer stuck in the stream; generous, as it only guards against a hang.
constexpr auto StuckWriterBound = std::chrono::seconds(60);

TEST(RequestLog, LinesGivenWhileAnotherThreadWritesFollowItsLineOnceTheStreamTakesIt)
{
    RecordingSink sink(true);
    std::ostream out(&sink);
    RequestLog log(out);
    std::thread first([&] { log.Write("first"); });
    sink.WaitForWriter();
    // Returns at once: its lines go out with the stuck thread's next write.
    auto others = std::async(std::launch::async, [&] {
        log.Write("second");
        log.Write("third");
    });
    const bool returned = others.wait_for(StuckWriterBound) == std::future_status::ready;
    sink.Release();
    first.join();
    others.wait();
    EXPECT_TRUE(returned) << "a line waited for another thread's write";
    EXPECT_EQ(sink.written, "first\nsecond\nthird\n");
    EXPECT_EQ(sink.flushed, sink.written.size());
    EXPECT_FALSE(sink.overlapped);
}
} // namespace
} // namespace Quorvel::Testing
