/*
 * Provides response bodies whose size and timing a test controls, for code that must cope with
 * long, stalled or slow delivery. Two of them finish with a read of zero bytes, while
 * StallingStream ends only by an exception. Progress is kept in plain members, so a stream takes
 * one reader at a time; the public counters are atomic so that another thread can watch them.
 */
#pragma once

#include "services/HttpMessages.h"
#include "support/Errors.h"
#include "support/Tasks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

namespace kitmoor::testing {

// A body of `total` bytes handed out in pieces of at most `chunk`; it declares no length.
class ChunkStream final : public HttpBodyStream {
public:
    ChunkStream(std::size_t total, std::size_t chunk, char fill = 'x') : left_(total), chunk_(chunk), fill_(fill) {}

    std::size_t Read(std::span<std::uint8_t> buffer, const CancellationToken& cancel) override
    {
        cancel.ThrowIfCancellationRequested();
        ++Reads;
        // With 10 bytes in chunks of 4 and a large buffer, reads give 4, 4, 2 and then 0, and
        // Reads ends at 4.
        const std::size_t count = std::min({buffer.size(), chunk_, left_});
        std::memset(buffer.data(), fill_, count);
        left_ -= count;
        return count;
    }

    std::atomic<int> Reads{0};

private:
    std::size_t left_;
    std::size_t chunk_;
    char fill_;
};

// Hands out a prefix, then delivers nothing until its token is cancelled.
class StallingStream final : public HttpBodyStream {
public:
    explicit StallingStream(std::string prefix = {}) : prefix_(std::move(prefix)) {}

    std::size_t Read(std::span<std::uint8_t> buffer, const CancellationToken& cancel) override
    {
        if (!prefix_.empty()) {
            const std::size_t count = std::min(buffer.size(), prefix_.size());
            std::memcpy(buffer.data(), prefix_.data(), count);
            prefix_.erase(0, count);
            return count;
        }
        // Raised only when the prefix is used up, so a test can wait for it before cancelling.
        Waiting = true;
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        // The condition never holds, so only a stop request ends the wait, including one made
        // beforehand.
        never.wait(lock, cancel.StopToken(), [] { return false; });
        throw OperationCanceled(cancel.IsTimedOut());
    }

    std::atomic<bool> Waiting{false};

private:
    std::string prefix_;
};

// One small piece per read, each after a pause.
class SlowStream final : public HttpBodyStream {
public:
    SlowStream(int pieces, std::chrono::milliseconds pause) : left_(pieces), pause_(pause) {}

    std::size_t Read(std::span<std::uint8_t> buffer, const CancellationToken& cancel) override
    {
        if (left_ == 0) return 0;
        Tasks::Delay(pause_, cancel);
        --left_;
        // Writes without looking at the size, so the buffer must hold at least one byte.
        buffer[0] = 's';
        return 1;
    }

private:
    int left_;
    std::chrono::milliseconds pause_;
};

} // namespace kitmoor::testing
