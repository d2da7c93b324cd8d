/*
 * Runs queued jobs on a fixed set of threads and offers a cancellable pause. Enqueue appends a job
 * and wakes a worker, which takes the oldest one and executes it outside the lock. Once stopping_
 * is set, workers leave without taking more jobs.
 */
#include "support/Tasks.h"

#include <algorithm>

namespace kitmoor {

TaskPool::TaskPool(std::size_t workerCount)
{
    if (workerCount == 0) throw InvalidArgumentError("A task pool needs at least one worker.");
    workers_.reserve(workerCount);
    try {
        for (std::size_t i = 0; i < workerCount; ++i) workers_.emplace_back([this] { Work(); });
    } catch (...) {
        {
            // Destroying a joinable std::thread ends the program, so workers already started are
            // stopped and joined before rethrowing.
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (auto& worker : workers_) worker.join();
        throw;
    }
}

TaskPool::~TaskPool()
{
    std::deque<std::unique_ptr<detail::PoolJob>> left;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        left.swap(queue_);
    }
    ready_.notify_all();
    // Precedes the joins because a running job may be waiting for a queued one, and its worker
    // would otherwise never finish.
    for (auto& job : left) job->Abandon();
    for (auto& worker : workers_) worker.join();
}

TaskPool& TaskPool::Shared()
{
    // hardware_concurrency may return 0 when the number is unknown; the pool then gets two
    // workers.
    static TaskPool pool(std::max(2u, std::thread::hardware_concurrency()));
    return pool;
}

void TaskPool::Enqueue(std::unique_ptr<detail::PoolJob> job)
{
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            queue_.push_back(std::move(job));
            job = nullptr;
        }
    }
    // Still set only when the pool is stopping; abandoning it ends the task for whoever waits.
    if (job) {
        job->Abandon();
        return;
    }
    ready_.notify_one();
}

void TaskPool::Work()
{
    for (;;) {
        std::unique_ptr<detail::PoolJob> job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        job->Execute();
    }
}

void Tasks::Delay(std::chrono::steady_clock::duration duration, const CancellationToken& token)
{
    token.ThrowIfCancellationRequested();
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    // The predicate is never true, so spurious wake-ups do not shorten the pause.
    never.wait_for(lock, token.StopToken(), duration, [] { return false; });
    token.ThrowIfCancellationRequested();
}

} // namespace kitmoor
