/*
 * Keeps a bounded count of free slots under one mutex. Waiters sleep until the count is positive
 * and take one slot; Release returns a slot and wakes one of them.
 */
#include "support/Semaphore.h"

#include "support/Errors.h"

namespace kitmoor {

Semaphore::Semaphore(int initialCount, int maxCount) : count_(initialCount), max_(maxCount)
{
    if (maxCount < 1 || initialCount < 0 || initialCount > maxCount)
        throw InvalidArgumentError("The semaphore's counts are out of range.");
}

void Semaphore::Wait(const CancellationToken& token)
{
    std::unique_lock lock(mutex_);
    token.ThrowIfCancellationRequested();
    // The predicate decides the result, so a slot free at wake-up is taken even if cancellation
    // arrived meanwhile.
    if (!released_.wait(lock, token.StopToken(), [&] { return count_ > 0; }))
        throw OperationCanceled(token.IsTimedOut());
    --count_;
}

bool Semaphore::WaitFor(std::chrono::steady_clock::duration timeout, const CancellationToken& token)
{
    // Fixed before locking, so time spent getting the mutex counts towards the time-out.
    const auto until = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    token.ThrowIfCancellationRequested();
    if (!released_.wait_until(lock, token.StopToken(), until, [&] { return count_ > 0; })) {
        // A false result means either cancellation or a passed deadline; cancellation wins when
        // both hold.
        token.ThrowIfCancellationRequested();
        return false;
    }
    --count_;
    return true;
}

void Semaphore::Release()
{
    {
        std::lock_guard lock(mutex_);
        if (count_ == max_) throw InvalidOperationError("The semaphore is already at its maximum count.");
        ++count_;
    }
    released_.notify_one();
}

int Semaphore::CurrentCount() const
{
    std::lock_guard lock(mutex_);
    return count_;
}

} // namespace kitmoor
