#pragma once

#include "support/Cancellation.h"

#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>

namespace kitmoor {

// A counting semaphore whose waits wake on cancellation and deadlines. A wait whose token is
// already cancelled throws even when a slot is free, so cancelled work never starts.
class Semaphore {
public:
    explicit Semaphore(int initialCount, int maxCount = INT_MAX);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Throws OperationCanceled when the token is cancelled first.
    void Wait(const CancellationToken& token = {});
    // False when the time-out passes first; OperationCanceled when the token is cancelled first.
    bool WaitFor(std::chrono::steady_clock::duration timeout, const CancellationToken& token = {});
    // InvalidOperationError past the maximum count.
    void Release();

    int CurrentCount() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable_any released_;
    int count_;
    const int max_;
};

} // namespace kitmoor
