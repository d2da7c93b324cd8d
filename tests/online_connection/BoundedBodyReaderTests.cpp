/*
 * Checks how ReadBoundedBody limits a response body by size and by time. The tests hand it streams
 * that never end, never deliver or hold exactly the limit. Going over the cap gives an empty
 * result, while a stall is reported by an exception.
 */
#include "services/BoundedBodyReader.h"

#include "support/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace kitmoor {
namespace {

// An endless body that counts its reads.
class EndlessBody final : public HttpBodyStream {
public:
    // Fills the whole buffer each time, so the number of reads equals the number of chunks.
    std::size_t Read(std::span<std::uint8_t> buffer, const CancellationToken&) override
    {
        ++Reads;
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{'x'});
        return buffer.size();
    }
    int Reads = 0;
};

// A body that never delivers.
class SilentBody final : public HttpBodyStream {
public:
    // Never returns a value. The only way out is the exception thrown once the token is cancelled,
    // so the reader has to cancel it when the stall limit runs out.
    std::size_t Read(std::span<std::uint8_t>, const CancellationToken& cancel) override
    {
        for (;;) {
            cancel.ThrowIfCancellationRequested();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

TEST(BoundedBodyReader, StopsAtTheFirstChunkPastTheCap)
{
    HttpResponse response;
    auto body = std::make_unique<EndlessBody>();
    // The response takes over the pointer on the next line; the reference stays valid for as long
    // as the response keeps the body.
    EndlessBody& endless = *body;
    response.Body = std::move(body);
    EXPECT_FALSE(ReadBoundedBody(response, {.Cap = 32768, .Chunk = 4096, .Stall = std::nullopt}));
    // Eight chunks of 4096 bytes make exactly 32768, which is still allowed. The ninth goes past
    // the cap and ends the reading.
    EXPECT_EQ(endless.Reads, 9);
}

TEST(BoundedBodyReader, ADeclaredLengthPastTheCapReadsNothing)
{
    HttpResponse response;
    // One byte over the cap is enough to refuse the body on the header alone.
    response.ContentLength = 32769;
    auto body = std::make_unique<EndlessBody>();
    EndlessBody& endless = *body;
    response.Body = std::move(body);
    EXPECT_FALSE(ReadBoundedBody(response, {.Cap = 32768, .Chunk = 4096, .Stall = std::nullopt}));
    EXPECT_EQ(endless.Reads, 0);
}

TEST(BoundedBodyReader, KeepsABodyOfExactlyTheCap)
{
    HttpResponse response;
    response.Body = std::make_unique<MemoryBodyStream>(std::string(32768, 'a'));
    // The cap is inclusive: a body that fills it is returned whole.
    const auto bytes = ReadBoundedBody(response, {.Cap = 32768, .Chunk = 4096, .Stall = std::nullopt});
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 32768u);
}

TEST(BoundedBodyReader, AStalledBodyTimesOut)
{
    HttpResponse response;
    response.Body = std::make_unique<SilentBody>();
    try {
        ReadBoundedBody(response, {.Cap = 10, .Chunk = 4, .Stall = std::chrono::milliseconds(20)});
        FAIL() << "no time-out";
    } catch (const OperationCanceled& stopped) {
        // Tells a stall apart from a cancellation asked for by the caller.
        EXPECT_TRUE(stopped.TimedOut());
    }
}

} // namespace
} // namespace kitmoor
