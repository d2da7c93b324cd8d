/*
 * Exercises cancellation tokens, the semaphore, the bounded channel, the task pool and the
 * parallel loop, often by blocking one thread and watching it from another. Observe turns the way
 * a piece of work ends into an Outcome, so a plain cancellation and a passed deadline can be told
 * apart in one comparison. The blocking waits share the Blocker interface, and a parameterised
 * suite pairs each of them with both reasons for waking. Short waits on a future show that a
 * thread is still blocked, and Patience limits how long its wake-up may take.
 */
#include "support/BoundedChannel.h"
#include "support/Cancellation.h"
#include "support/Errors.h"
#include "support/ParallelFor.h"
#include "support/Semaphore.h"
#include "support/Tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kitmoor {
namespace {

using namespace std::chrono_literals;

// Long enough that only a cancellation can end a wait within a test.
constexpr auto Forever = 10min;
// How long a wake-up may take on a loaded machine before the test calls it lost.
constexpr auto Patience = 5s;

// Polls once per millisecond until the condition holds, and gives up with false once Patience has
// passed. The condition is tested before the clock, so one that already holds returns true without
// sleeping.
bool Eventually(const std::function<bool()>& condition)
{
    const auto until = std::chrono::steady_clock::now() + Patience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Raises the peak to value without a lock. A failed exchange reloads seen, so the loop ends once
// this thread has stored its value or another has stored one at least as large: with peak 2 and
// value 3, a rival's 4 makes the exchange fail, seen becomes 4 and nothing is overwritten.
void RaisePeak(std::atomic<int>& peak, int value)
{
    int seen = peak.load();
    while (seen < value && !peak.compare_exchange_weak(seen, value)) {}
}

enum class Outcome { Returned, Canceled, TimedOut, OtherError };

// Runs the work and reports how it ended instead of letting an exception escape, which also lets
// it run inside std::async and hand its ending over as a plain value.
Outcome Observe(const std::function<void()>& work)
{
    try {
        work();
        return Outcome::Returned;
    } catch (const OperationCanceled& e) {
        // Both reasons arrive as the same exception type; its TimedOut flag is what separates
        // them.
        return e.TimedOut() ? Outcome::TimedOut : Outcome::Canceled;
    } catch (...) {
        return Outcome::OtherError;
    }
}

// ---- Cancellation ----------------------------------------------------------------------------

TEST(CancellationTest, DefaultTokenNeverCancels)
{
    const CancellationToken token;
    EXPECT_FALSE(token.IsCancellationRequested());
    EXPECT_FALSE(token.IsTimedOut());
    EXPECT_NO_THROW(token.ThrowIfCancellationRequested());
}

TEST(CancellationTest, PlainStopTokenCountsAsTheCallersCancellation)
{
    // On the heap: GCC 12 at -Og takes a stack stop_source's own constructor for a read of it
    // before it is set.
    const auto stop = std::make_unique<std::stop_source>();
    // A bare std::stop_token converts implicitly and brings no deadline with it, so a stop through
    // it must read as Canceled and not as TimedOut.
    const CancellationToken token = stop->get_token();
    EXPECT_FALSE(token.IsCancellationRequested());
    stop->request_stop();
    EXPECT_TRUE(token.IsCancellationRequested());
    EXPECT_FALSE(token.IsTimedOut());
    EXPECT_EQ(Observe([&] { token.ThrowIfCancellationRequested(); }), Outcome::Canceled);
}

TEST(CancellationTest, FirstReasonDecides)
{
    {
        CancellationSource source;
        source.Cancel();
        // The deadline has passed at once, but it comes second and must not replace the reason
        // already recorded.
        source.CancelAfter(0ms);
        EXPECT_TRUE(source.IsCancellationRequested());
        EXPECT_FALSE(source.IsTimedOut());
        EXPECT_EQ(Observe([&] { source.Token().ThrowIfCancellationRequested(); }), Outcome::Canceled);
    }
    {
        CancellationSource source;
        // Relies on a zero delay taking effect before CancelAfter returns; otherwise the Cancel on
        // the next line would come first and decide the reason.
        source.CancelAfter(0ms);
        source.Cancel();
        EXPECT_TRUE(source.Token().IsTimedOut());
        EXPECT_EQ(Observe([&] { source.Token().ThrowIfCancellationRequested(); }), Outcome::TimedOut);
    }
    {
        // A cancellation before the deadline stays a cancellation after the deadline passes.
        CancellationSource source;
        source.CancelAfter(5ms);
        source.Cancel();
        // Sleeps well past the 5 ms deadline, so a timer that was still armed would have fired by
        // the time the reason is checked.
        std::this_thread::sleep_for(30ms);
        EXPECT_FALSE(source.IsTimedOut());
    }
}

TEST(CancellationTest, DeadlineFiresAsTimeOut)
{
    CancellationSource source;
    const auto token = source.Token();
    source.CancelAfter(5ms);
    ASSERT_TRUE(Eventually([&] { return token.IsCancellationRequested(); }));
    EXPECT_TRUE(token.IsTimedOut());
    EXPECT_TRUE(source.IsTimedOut());
}

TEST(CancellationTest, CancelAfterRestartsTheDeadline)
{
    CancellationSource source;
    source.CancelAfter(5ms);
    // The second call must replace the first deadline, not add to it. The 40 ms sleep runs past
    // the old 5 ms, and nothing may have fired.
    source.CancelAfter(Forever);
    std::this_thread::sleep_for(40ms);
    EXPECT_FALSE(source.IsCancellationRequested());
    // Re-arming also has to work in the other direction, from ten minutes down to one millisecond.
    source.CancelAfter(1ms);
    ASSERT_TRUE(Eventually([&] { return source.IsCancellationRequested(); }));
    EXPECT_TRUE(source.IsTimedOut());
}

TEST(CancellationTest, TokenKeepsItsDeadlineAfterTheSourceIsGone)
{
    CancellationToken token;
    {
        CancellationSource source;
        source.CancelAfter(5ms);
        token = source.Token();
    }
    // Nobody releases this semaphore, so only the deadline can end the wait. The source was
    // destroyed at the end of the block above, perhaps before its 5 ms were over, and the token
    // must still be told.
    Semaphore never(0);
    EXPECT_EQ(Observe([&] { never.Wait(token); }), Outcome::TimedOut);
}

TEST(CancellationTest, LinkedSourceTakesTheParentsReason)
{
    // Covers both reasons, each given before and after linking: a new link has to adopt a reason
    // that is already set as well as pass on one that comes later.
    struct Case { const char* name; bool byDeadline; bool beforeLinking; Outcome expected; };
    const Case cases[] = {
        {"cancel after linking", false, false, Outcome::Canceled},
        {"deadline after linking", true, false, Outcome::TimedOut},
        {"cancel before linking", false, true, Outcome::Canceled},
        {"deadline before linking", true, true, Outcome::TimedOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CancellationSource parent;
        const auto end = [&] { c.byDeadline ? parent.CancelAfter(0ms) : parent.Cancel(); };
        if (c.beforeLinking) end();
        CancellationSource child(parent.Token());
        // A second link in the chain shows that the reason itself is handed down, not just the
        // fact that a stop was requested.
        CancellationSource grandchild(child.Token());
        if (!c.beforeLinking) {
            EXPECT_FALSE(grandchild.IsCancellationRequested());
            end();
        }
        EXPECT_EQ(Observe([&] { child.Token().ThrowIfCancellationRequested(); }), c.expected);
        EXPECT_EQ(Observe([&] { grandchild.Token().ThrowIfCancellationRequested(); }), c.expected);
    }
}

TEST(CancellationTest, CancellingALinkedSourceLeavesTheParentAlone)
{
    CancellationSource parent;
    CancellationSource child(parent.Token());
    // Cancellation travels from parent to child only, so ending the child must leave the parent
    // usable.
    child.CancelAfter(0ms);
    EXPECT_TRUE(child.IsTimedOut());
    EXPECT_FALSE(parent.IsCancellationRequested());
}

TEST(CancellationTest, SourcesComingAndGoingAroundTheirDeadlines)
{
    // Races the timer against destruction and re-arming; the sanitizers are the judge.
    std::vector<CancellationToken> kept;
    for (int i = 0; i < 2000; ++i) {
        CancellationSource source;
        // Delays cycle through 0 to 600 microseconds, so some deadlines fall before, some during
        // and some after the destruction of the source at the end of the round.
        source.CancelAfter(std::chrono::microseconds(i % 7 * 100));
        // Every third round re-arms with 0 to 200 microseconds while the first timer may be
        // firing.
        if (i % 3 == 0) source.CancelAfter(std::chrono::microseconds(i % 5 * 50));
        // Every fourth token outlives its source, 500 in all, and each must still become
        // cancelled.
        if (i % 4 == 0) kept.push_back(source.Token());
    }
    for (const auto& token : kept)
        EXPECT_TRUE(Eventually([&] { return token.IsCancellationRequested(); }));
}

// ---- Every blocking wait wakes on cancellation and on a deadline -------------------------------

struct Blocker {
    // Blockers are destroyed through a pointer to this base, so the destructor has to be virtual
    // for WaitForTask to release its gate.
    virtual ~Blocker() = default;
    // Must wait until the token ends it and let the exception through, since the tests classify
    // the ending with Observe.
    virtual void Block(const CancellationToken& token) = 0;
};

struct SemaphoreWait : Blocker {
    Semaphore semaphore{0};
    void Block(const CancellationToken& token) override { semaphore.Wait(token); }
};

struct SemaphoreWaitFor : Blocker {
    Semaphore semaphore{0};
    // Here the wait has a time limit of its own; Forever keeps that limit from ending it before
    // the token does.
    void Block(const CancellationToken& token) override { semaphore.WaitFor(Forever, token); }
};

struct WriteToFullChannel : Blocker {
    BoundedChannel<int> channel{1};
    // Fills the single place, so that the write in Block has to wait for room.
    WriteToFullChannel() { channel.TryWrite(1); }
    void Block(const CancellationToken& token) override
    {
        try {
            channel.Write(2, token);
        } catch (...) {
            // A cancelled write must leave nothing behind: the channel still holds one item and it
            // is the first one, 1 rather than 2. The exception is then passed on for Observe.
            EXPECT_EQ(channel.Count(), 1u);
            EXPECT_EQ(channel.TryRead(), 1);
            throw;
        }
    }
};

struct ReadFromEmptyChannel : Blocker {
    BoundedChannel<int> channel{1};
    void Block(const CancellationToken& token) override { channel.Read(token); }
};

// Cancels the wait for a task and not the task itself, which gets no token from here and stays
// blocked on the gate until the destructor opens it.
struct WaitForTask : Blocker {
    Semaphore gate{0};
    // The body uses the gate through this, so the gate is declared first and exists before the
    // task can start, and the object must stay at its address.
    Task<int> task = Tasks::Run([this](const CancellationToken&) {
        gate.Wait();
        return 1;
    });
    // The body must be finished before the members go away. Releasing lets it run on, and waiting
    // makes sure it no longer touches the gate when the gate is destroyed.
    ~WaitForTask() override
    {
        gate.Release();
        task.Wait();
    }
    void Block(const CancellationToken& token) override { task.Wait(token); }
};

struct Pause : Blocker {
    void Block(const CancellationToken& token) override { Tasks::Delay(Forever, token); }
};

struct ParallelBodies : Blocker {
    Semaphore never{0};
    void Block(const CancellationToken& token) override
    {
        // The bodies wait on the loop's token and not on the caller's, so they wake only if
        // ParallelFor passes the cancellation on, reason included.
        ParallelFor(0, 8, 3, [&](std::size_t, const CancellationToken& loop) { never.Wait(loop); }, token);
    }
};

struct BlockerCase {
    const char* name;
    // A factory rather than an object, because test parameters are copied and every test needs a
    // fresh blocker.
    std::unique_ptr<Blocker> (*make)();
};

template <class T>
std::unique_ptr<Blocker> Make()
{
    return std::make_unique<T>();
}

// The names become part of the generated test names, so they must be unique and made of letters,
// digits or underscores.
const BlockerCase blockerCases[] = {
    {"SemaphoreWait", Make<SemaphoreWait>},
    {"SemaphoreWaitFor", Make<SemaphoreWaitFor>},
    {"WriteToFullChannel", Make<WriteToFullChannel>},
    {"ReadFromEmptyChannel", Make<ReadFromEmptyChannel>},
    {"WaitForTask", Make<WaitForTask>},
    {"Delay", Make<Pause>},
    {"ParallelForBodies", Make<ParallelBodies>},
};

// The bool chooses the reason: true for a deadline, false for a plain Cancel. Seven blockers times
// two reasons make fourteen runs of each test below.
class BlockingWaitTest : public ::testing::TestWithParam<std::tuple<BlockerCase, bool>> {};

TEST_P(BlockingWaitTest, WakesWithTheRightReason)
{
    const auto& [blockerCase, byDeadline] = GetParam();
    const auto blocker = blockerCase.make();
    CancellationSource source;
    // The token is taken on this thread and stored in the lambda. The future is declared last, so
    // its destructor, which waits for the thread, runs before the source and the blocker it uses
    // are destroyed.
    auto outcome = std::async(std::launch::async, [&, token = source.Token()] {
        return Observe([&] { blocker->Block(token); });
    });

    // Catches a wait that ends by itself, which would make the wake-up check below meaningless.
    ASSERT_EQ(outcome.wait_for(10ms), std::future_status::timeout) << "returned without being woken";
    if (byDeadline) {
        source.CancelAfter(20ms);
    } else {
        source.Cancel();
    }
    ASSERT_EQ(outcome.wait_for(Patience), std::future_status::ready) << "never woke";
    EXPECT_EQ(outcome.get(), byDeadline ? Outcome::TimedOut : Outcome::Canceled);
}

// Blocks on the test's own thread. The reason is set before the wait begins, so an implementation
// that only listened for later changes would hang here.
TEST_P(BlockingWaitTest, AlreadyCancelledTokenThrowsAtOnce)
{
    const auto& [blockerCase, byDeadline] = GetParam();
    const auto blocker = blockerCase.make();
    CancellationSource source;
    byDeadline ? source.CancelAfter(0ms) : source.Cancel();
    EXPECT_EQ(Observe([&] { blocker->Block(source.Token()); }), byDeadline ? Outcome::TimedOut : Outcome::Canceled);
}

INSTANTIATE_TEST_SUITE_P(Waits, BlockingWaitTest,
                         ::testing::Combine(::testing::ValuesIn(blockerCases), ::testing::Bool()),
                         [](const auto& info) {
                             // Gives names such as SemaphoreWait_Deadline, which show the failing
                             // pair directly in the test output.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Deadline" : "_Cancel");
                         });

// ---- Semaphore -------------------------------------------------------------------------------

TEST(SemaphoreTest, CountsBetweenZeroAndTheMaximum)
{
    // Both slots are taken, the second by a wait with zero timeout that tries without blocking.
    // The third wait runs out and returns false instead of throwing, and the third release is
    // refused and leaves the count at 2.
    Semaphore semaphore(2, 2);
    semaphore.Wait();
    EXPECT_TRUE(semaphore.WaitFor(0ms));
    EXPECT_EQ(semaphore.CurrentCount(), 0);
    EXPECT_FALSE(semaphore.WaitFor(5ms));
    semaphore.Release();
    semaphore.Release();
    EXPECT_EQ(semaphore.CurrentCount(), 2);
    EXPECT_THROW(semaphore.Release(), InvalidOperationError);
    EXPECT_EQ(semaphore.CurrentCount(), 2);
}

TEST(SemaphoreTest, RejectsCountsOutOfRange)
{
    struct Case { int initial; int max; };
    // In turn: an initial count below zero, one above the maximum, and a maximum that leaves no
    // slot at all.
    for (const auto& c : {Case{-1, 1}, Case{2, 1}, Case{0, 0}})
        EXPECT_THROW(Semaphore(c.initial, c.max), InvalidArgumentError) << c.initial << "/" << c.max;
}

TEST(SemaphoreTest, CancelledWaitTakesNoSlot)
{
    // A slot is free, so both waits could succeed at once. The cancelled token must win over the
    // free slot, and the count must stay at 1.
    Semaphore semaphore(1, 1);
    CancellationSource source;
    source.Cancel();
    EXPECT_THROW(semaphore.Wait(source.Token()), OperationCanceled);
    EXPECT_THROW(semaphore.WaitFor(Forever, source.Token()), OperationCanceled);
    EXPECT_EQ(semaphore.CurrentCount(), 1);
}

TEST(SemaphoreTest, ReleaseWakesAWaiter)
{
    Semaphore semaphore(0, 1);
    auto waited = std::async(std::launch::async, [&] { return semaphore.WaitFor(Forever); });
    ASSERT_EQ(waited.wait_for(10ms), std::future_status::timeout);
    semaphore.Release();
    ASSERT_EQ(waited.wait_for(Patience), std::future_status::ready);
    EXPECT_TRUE(waited.get());
    // The released slot went to the waiter, so none is left over for anyone else.
    EXPECT_EQ(semaphore.CurrentCount(), 0);
}

TEST(SemaphoreTest, OneHolderAtATime)
{
    // With one slot the semaphore acts as a mutex. The plain int entries relies on it: if two
    // threads got in together, increments could be lost and the total could miss 4 * 300 = 1200.
    Semaphore semaphore(1, 1);
    std::atomic<int> holders{0};
    std::atomic<int> peak{0};
    int entries = 0; // guarded by the semaphore alone
    {
        // The jthreads join at the end of this block, so the results below are read after the last
        // thread is done.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 300; ++i) {
                    semaphore.Wait();
                    // The incremented value counts this thread as well, so a peak of 2 would mean
                    // that two threads were inside together.
                    RaisePeak(peak, ++holders);
                    ++entries;
                    --holders;
                    semaphore.Release();
                }
            });
        }
    }
    EXPECT_EQ(peak.load(), 1);
    EXPECT_EQ(entries, 1200);
    EXPECT_EQ(semaphore.CurrentCount(), 1);
}

// ---- Bounded channel -------------------------------------------------------------------------

TEST(BoundedChannelTest, TryWriteFailsWhenFullAndReadsComeInOrder)
{
    BoundedChannel<int> channel(3);
    EXPECT_FALSE(channel.TryRead());
    for (int i = 1; i <= 3; ++i) EXPECT_TRUE(channel.TryWrite(i));
    EXPECT_FALSE(channel.TryWrite(4));
    EXPECT_EQ(channel.Count(), 3u);
    // Taking out 1 makes room for 5 while 2 and 3 are still queued; the order must then be 2, 3,
    // 5.
    EXPECT_EQ(channel.TryRead(), 1);
    EXPECT_TRUE(channel.TryWrite(5));
    EXPECT_EQ(channel.Read(), 2);
    EXPECT_EQ(channel.TryRead(), 3);
    EXPECT_EQ(channel.TryRead(), 5);
    EXPECT_FALSE(channel.TryRead());
}

TEST(BoundedChannelTest, NeedsRoomForOneItem)
{
    EXPECT_THROW(BoundedChannel<int>(0), InvalidArgumentError);
}

TEST(BoundedChannelTest, WriteWaitsForRoom)
{
    BoundedChannel<int> channel(2);
    channel.Write(1);
    channel.Write(2);
    auto written = std::async(std::launch::async, [&] { channel.Write(3); });
    ASSERT_EQ(written.wait_for(10ms), std::future_status::timeout);
    EXPECT_EQ(channel.TryRead(), 1);
    ASSERT_EQ(written.wait_for(Patience), std::future_status::ready);
    // Rethrows whatever the blocked Write may have thrown, which would otherwise go unnoticed.
    written.get();
    EXPECT_EQ(channel.TryRead(), 2);
    EXPECT_EQ(channel.TryRead(), 3);
}

TEST(BoundedChannelTest, ReadWaitsForAnItem)
{
    BoundedChannel<std::string> channel(1);
    auto read = std::async(std::launch::async, [&] { return channel.Read(); });
    ASSERT_EQ(read.wait_for(10ms), std::future_status::timeout);
    EXPECT_TRUE(channel.TryWrite("resync"));
    ASSERT_EQ(read.wait_for(Patience), std::future_status::ready);
    EXPECT_EQ(read.get(), "resync");
}

TEST(BoundedChannelTest, CompleteKeepsQueuedItemsAndRefusesNewOnes)
{
    // One place stays free after the first write, so the refusals below come from the completion
    // and not from a full channel.
    BoundedChannel<int> channel(2);
    channel.Write(1);
    channel.Complete();
    // Completing twice must be harmless.
    channel.Complete();
    EXPECT_FALSE(channel.TryWrite(2));
    // TryWrite reports the closed channel with false, whereas Write has no return value to check
    // and throws.
    EXPECT_THROW(channel.Write(2), InvalidOperationError);
    EXPECT_EQ(channel.Read(), 1);
    // An empty optional from Read means completed and drained. It must come at once, since no
    // further item can arrive to end a wait.
    EXPECT_EQ(channel.Read(), std::nullopt);
    EXPECT_EQ(channel.TryRead(), std::nullopt);
}

TEST(BoundedChannelTest, CompleteWakesWaitingReadersAndWriters)
{
    BoundedChannel<int> empty(1);
    BoundedChannel<int> full(1);
    full.Write(1);
    auto read = std::async(std::launch::async, [&] { return empty.Read(); });
    auto write = std::async(std::launch::async, [&] { full.Write(2); });
    ASSERT_EQ(read.wait_for(10ms), std::future_status::timeout);
    // Needs no time of its own: the writer was started before the 10 ms wait above.
    ASSERT_EQ(write.wait_for(0ms), std::future_status::timeout);
    empty.Complete();
    full.Complete();
    ASSERT_EQ(read.wait_for(Patience), std::future_status::ready);
    ASSERT_EQ(write.wait_for(Patience), std::future_status::ready);
    EXPECT_EQ(read.get(), std::nullopt);
    // The blocked writer is woken with an error, and its item must not slip in: what remains in
    // the channel is still 1.
    EXPECT_THROW(write.get(), InvalidOperationError);
    EXPECT_EQ(full.TryRead(), 1);
}

TEST(BoundedChannelTest, ProducersAndAConsumerLoseNothing)
{
    constexpr int Producers = 3;
    constexpr int PerProducer = 500;
    // Four places for 1500 items, so the producers keep running into a full channel. The move-only
    // item type also shows that items pass through without being copied.
    BoundedChannel<std::unique_ptr<int>> channel(4);
    std::vector<int> lastSeen(Producers, -1);
    bool inOrder = true;
    int received = 0;
    std::jthread consumer([&] {
        // Read returns an optional holding a unique_ptr. The loop ends on the empty optional,
        // which comes once the channel is completed and drained.
        while (auto item = channel.Read()) {
            // Undoes the numbering used by the producers: item 1234 comes from producer 2 with
            // sequence 234.
            const int producer = **item / PerProducer;
            const int sequence = **item % PerProducer;
            // Order is promised per producer only, since the three streams may interleave in any
            // way. Starting from -1, each must count up without a gap or a repeat.
            inOrder = inOrder && sequence == lastSeen[producer] + 1;
            lastSeen[producer] = sequence;
            ++received;
        }
    });
    {
        // Leaving this block joins the producers, so Complete comes after the last write; any
        // earlier, and a pending Write would throw.
        std::vector<std::jthread> producers;
        for (int p = 0; p < Producers; ++p)
            producers.emplace_back([&, p] {
                for (int i = 0; i < PerProducer; ++i) channel.Write(std::make_unique<int>(p * PerProducer + i));
            });
    }
    channel.Complete();
    // The consumer's results are plain variables, so they may be read only after this join.
    consumer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(received, Producers * PerProducer);
    for (int seen : lastSeen) EXPECT_EQ(seen, PerProducer - 1);
}

// ---- Tasks -----------------------------------------------------------------------------------

TEST(TaskTest, ResultReachesThePoller)
{
    Semaphore gate(0);
    // The gate holds the body back, so the check for an unfinished task below does not depend on
    // timing.
    auto task = Tasks::Run([&](const CancellationToken&) {
        gate.Wait();
        return std::string("listo");
    });
    EXPECT_TRUE(task.IsValid());
    EXPECT_FALSE(task.IsCompleted());
    gate.Release();
    // As the game thread does: look once per frame.
    ASSERT_TRUE(Eventually([&] { return task.IsCompleted(); }));
    EXPECT_TRUE(task.IsCompletedSuccessfully());
    EXPECT_FALSE(task.IsFaulted());
    EXPECT_FALSE(task.IsCanceled());
    EXPECT_EQ(task.Result(), "listo");
}

TEST(TaskTest, EndingsReachThePoller)
{
    // Both kinds of cancellation end in the status Canceled; only the exception from Result still
    // tells a time-out apart.
    struct Case { const char* name; std::function<int()> work; TaskStatus status; Outcome outcome; };
    const Case cases[] = {
        {"value", [] { return 7; }, TaskStatus::RanToCompletion, Outcome::Returned},
        {"failure", []() -> int { throw IoError("No se pudo leer el archivo."); }, TaskStatus::Faulted,
         Outcome::OtherError},
        {"cancellation", []() -> int { throw OperationCanceled(false); }, TaskStatus::Canceled, Outcome::Canceled},
        {"time-out", []() -> int { throw OperationCanceled(true); }, TaskStatus::Canceled, Outcome::TimedOut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto task = Tasks::Run([work = c.work](const CancellationToken&) { return work(); });
        // Wait only waits for the end. It returns normally even for a failed or cancelled task,
        // whose exception comes from Result.
        task.Wait();
        EXPECT_EQ(task.Status(), c.status);
        EXPECT_EQ(Observe([&] { task.Result(); }), c.outcome);
    }
    // Observe reports just OtherError, so this checks separately that the exception keeps its type
    // and its message on the way out of the task.
    auto failing = Tasks::Run([](const CancellationToken&) -> int { throw IoError("No se pudo leer el archivo."); });
    try {
        failing.Result();
        ADD_FAILURE() << "no exception";
    } catch (const IoError& e) {
        EXPECT_STREQ(e.what(), "No se pudo leer el archivo.");
    }
}

TEST(TaskTest, CancelledBeforeStartNeverRuns)
{
    CancellationSource source;
    // The deadline has already passed when the task is handed in, so it must end as cancelled,
    // with the time-out as its reason, without calling the body.
    source.CancelAfter(0ms);
    std::atomic<bool> ran{false};
    auto task = Tasks::Run([&](const CancellationToken&) { ran = true; }, source.Token());
    task.Wait();
    EXPECT_TRUE(task.IsCanceled());
    EXPECT_FALSE(ran.load());
    EXPECT_EQ(Observe([&] { task.Result(); }), Outcome::TimedOut);
}

TEST(TaskTest, WorkSeesItsToken)
{
    CancellationSource source;
    // The token given to Run reaches the body, and the exception thrown there by Delay ends the
    // task as timed out.
    auto paused = Tasks::Run([](const CancellationToken& token) { Tasks::Delay(Forever, token); }, source.Token());
    // A body that only knows std::stop_token may end quietly on a stop.
    auto polled = Tasks::Run([](std::stop_token stop) {
        int rounds = 0;
        while (!stop.stop_requested()) {
            ++rounds;
            std::this_thread::sleep_for(1ms);
        }
        return rounds >= 0;
    }, source.Token());
    source.CancelAfter(10ms);
    EXPECT_EQ(Observe([&] { paused.Result(); }), Outcome::TimedOut);
    EXPECT_TRUE(polled.Result());
    // The source is cancelled, yet the task counts as successful, because its body returned a
    // value instead of throwing.
    EXPECT_TRUE(polled.IsCompletedSuccessfully());
}

TEST(TaskTest, VoidAndMoveOnlyResults)
{
    auto nothing = Tasks::Run([](const CancellationToken&) {});
    EXPECT_NO_THROW(nothing.Result());
    EXPECT_TRUE(nothing.IsCompletedSuccessfully());

    auto owned = Tasks::Run([](const CancellationToken&) { return std::make_unique<int>(5); });
    // A unique_ptr cannot be copied, so this compiles only if the result can be stored and taken
    // out by moving.
    auto value = std::move(owned.Result());
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, 5);
}

TEST(TaskTest, ManyTasksOnTheSharedPool)
{
    EXPECT_GE(TaskPool::Shared().WorkerCount(), 2u);
    std::vector<Task<long>> tasks;
    for (long i = 0; i < 500; ++i) tasks.push_back(Tasks::Run([i](const CancellationToken&) { return i * i; }));
    long sum = 0;
    for (auto& task : tasks) sum += task.Result();
    // The sum of the squares from 0 to n is n(n + 1)(2n + 1) / 6; for n = 499 that is 41,541,750.
    // A lost or mixed-up result would change it.
    EXPECT_EQ(sum, 499L * 500 * 999 / 6);
}

TEST(TaskTest, PoolRunsTasksSideBySide)
{
    TaskPool pool(2);
    Semaphore first(0);
    Semaphore second(0);
    // Each waits for the other, so this ends only when both run at once.
    auto a = pool.Run([&](const CancellationToken& t) { second.Release(); return first.WaitFor(Patience, t); });
    auto b = pool.Run([&](const CancellationToken& t) { first.Release(); return second.WaitFor(Patience, t); });
    EXPECT_TRUE(a.Result());
    EXPECT_TRUE(b.Result());
}

TEST(TaskTest, ShuttingDownFinishesRunningTasksAndEndsQueuedOnes)
{
    // With a single worker, the second task cannot start while the first one holds it at the gate.
    auto pool = std::make_unique<TaskPool>(1);
    Semaphore started(0);
    Semaphore gate(0);
    auto running = pool->Run([&](const CancellationToken&) {
        started.Release();
        gate.Wait();
        return 1;
    });
    auto queued = pool->Run([](const CancellationToken&) { return 2; });
    // Makes sure the first task is running before the shutdown begins; otherwise it could itself
    // be ended as a queued one.
    started.Wait();
    // Destroying the pool has to wait for the running task, which waits for the gate that this
    // thread opens. Resetting it here directly would deadlock.
    std::jthread shutdown([&] { pool.reset(); });
    // Gives the shutdown time to begin while the first task is still held, which is the situation
    // under test.
    std::this_thread::sleep_for(10ms);
    gate.Release();
    shutdown.join();
    EXPECT_EQ(running.Result(), 1);
    // Whether the queued one slipped in before the shutdown or not, nobody waits on it forever.
    EXPECT_TRUE(queued.IsCompleted());
    if (queued.IsCanceled()) {
        EXPECT_EQ(Observe([&] { queued.Result(); }), Outcome::Canceled);
    }
}

TEST(TaskTest, EmptyTaskIsNotStarted)
{
    // A default-constructed task has no work behind it, so waiting for it must throw rather than
    // block with nothing to end the wait.
    const Task<int> task;
    EXPECT_FALSE(task.IsValid());
    EXPECT_FALSE(task.IsCompleted());
    EXPECT_THROW(task.Wait(), InvalidOperationError);
    EXPECT_THROW(task.Result(), InvalidOperationError);
}

TEST(TaskTest, DelayEndsOnItsOwn)
{
    EXPECT_NO_THROW(Tasks::Delay(1ms));
    CancellationSource source;
    EXPECT_NO_THROW(Tasks::Delay(1ms, source.Token()));
}

// ---- Parallel loop ---------------------------------------------------------------------------

class ParallelForDegreeTest : public ::testing::TestWithParam<int> {};

TEST_P(ParallelForDegreeTest, RunsEveryIndexOnceAndNeverAboveTheDegree)
{
    const int degree = GetParam();
    constexpr std::size_t Begin = 5;
    // Runs 3 * degree + 1 indexes: degree 3 gives 5 to 14, ten bodies, so the last round is not a
    // full one. A start above zero shows that bodies get the real index and not an offset.
    const std::size_t end = Begin + 3 * static_cast<std::size_t>(degree) + 1;
    // Sized up to end rather than to the number of bodies, so that indexes below Begin can be
    // checked as untouched.
    std::vector<std::atomic<int>> hits(end);
    std::atomic<int> active{0};
    std::atomic<int> peak{0};
    ParallelFor(Begin, end, degree, [&](std::size_t index) {
        RaisePeak(peak, ++active);
        // Hold the first bodies until the loop has reached its degree, which proves it does.
        Eventually([&] { return peak.load() >= degree; });
        ++hits[index];
        --active;
    });
    // Equality checks both sides: the loop reached its degree and never went above it.
    EXPECT_EQ(peak.load(), degree);
    for (std::size_t i = 0; i < end; ++i) EXPECT_EQ(hits[i].load(), i >= Begin ? 1 : 0) << i;
}

INSTANTIATE_TEST_SUITE_P(Degrees, ParallelForDegreeTest, ::testing::Values(1, 2, 3, 4, 8));

TEST(ParallelForTest, EmptyRangesRunNothing)
{
    int calls = 0;
    ParallelFor(3, 3, 4, [&](std::size_t) { ++calls; });
    // Begin lies past end. The indexes are unsigned, so end - begin would wrap round to a huge
    // count if this were not treated as empty.
    ParallelFor(4, 3, 4, [&](std::size_t) { ++calls; });
    EXPECT_EQ(calls, 0);
}

TEST(ParallelForTest, DegreeMustBePositive)
{
    for (int degree : {0, -1})
        EXPECT_THROW(ParallelFor(0, 1, degree, [](std::size_t) {}), InvalidArgumentError) << degree;
}

TEST(ParallelForTest, FirstFailureStopsTheOthersAndComesBack)
{
    // Four bodies may run at once: index 0 fails and the other three wait on a semaphore that is
    // never released, so only the loop's token can wake them.
    constexpr int Degree = 4;
    Semaphore never(0);
    std::atomic<int> started{0};
    std::atomic<int> waiting{0};
    std::atomic<int> unwoken{0};
    try {
        ParallelFor(0, 100, Degree, [&](std::size_t index, const CancellationToken& token) {
            ++started;
            if (index == 0) {
                // Holds the failure back until the three others have started, so they are at or
                // about to enter their wait when it is thrown.
                Eventually([&] { return waiting.load() == Degree - 1; });
                throw IoError("Falló la transferencia.");
            }
            ++waiting;
            // A cancelled wait throws and skips the increment, so unwoken counts only bodies that
            // sat out the whole of Patience.
            if (!never.WaitFor(Patience, token)) ++unwoken;
        });
        ADD_FAILURE() << "no exception";
    } catch (const IoError& e) {
        // The three woken bodies end with a cancellation of their own; the caller must still get
        // the failure that caused it.
        EXPECT_STREQ(e.what(), "Falló la transferencia.");
    }
    EXPECT_EQ(unwoken.load(), 0);
    // None of the other 96 indexes may start after the failure.
    EXPECT_EQ(started.load(), Degree);
}

TEST(ParallelForTest, CallersCancellationStopsEarly)
{
    for (const bool byDeadline : {false, true}) {
        SCOPED_TRACE(byDeadline ? "deadline" : "cancel");
        CancellationSource source;
        std::vector<std::size_t> ran;
        const auto outcome = Observe([&] {
            // With degree 1 the bodies run one after another, so the plain vector needs no lock
            // and shows the order.
            ParallelFor(0, 100, 1, [&](std::size_t index, std::stop_token) {
                ran.push_back(index);
                // Cancels from inside a body. Index 3 still finishes, index 4 must not start, and
                // the loop reports the source's reason.
                if (index == 3) byDeadline ? source.CancelAfter(0ms) : source.Cancel();
            }, source.Token());
        });
        EXPECT_EQ(outcome, byDeadline ? Outcome::TimedOut : Outcome::Canceled);
        EXPECT_EQ(ran, (std::vector<std::size_t>{0, 1, 2, 3}));
    }
}

TEST(ParallelForTest, CancellationAfterTheLastIndexIsNoFailure)
{
    CancellationSource source;
    // Index 2 is the last one, so the request leaves no work undone. The loop must return normally
    // although its token is cancelled by then.
    EXPECT_NO_THROW(ParallelFor(0, 3, 2, [&](std::size_t index) { if (index == 2) source.Cancel(); }, source.Token()));
}

} // namespace
} // namespace kitmoor
