#pragma once

#include "support/Cancellation.h"
#include "support/Errors.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace kitmoor {

enum class TaskStatus { Running, RanToCompletion, Faulted, Canceled };

namespace detail {

class PoolJob {
public:
    virtual ~PoolJob() = default;
    virtual void Execute() = 0;
    // The pool shut down before a worker took the job.
    virtual void Abandon() = 0;
};

struct NoValue {};

template <class T>
struct TaskState {
    void Finish(TaskStatus how)
    {
        {
            std::lock_guard lock(mutex);
            status.store(how);
        }
        done.notify_all();
    }

    std::atomic<TaskStatus> status{TaskStatus::Running};
    std::mutex mutex;
    std::condition_variable_any done;
    // Written once, before status leaves Running.
    std::conditional_t<std::is_void_v<T>, NoValue, std::optional<T>> value;
    std::exception_ptr error;
};

// A body takes the task's CancellationToken or a plain std::stop_token.
template <class F>
decltype(auto) InvokeWithToken(F& work, const CancellationToken& token)
{
    if constexpr (std::is_invocable_v<F&, const CancellationToken&>) {
        return std::invoke(work, token);
    } else {
        static_assert(std::is_invocable_v<F&, std::stop_token>,
                      "the work takes a CancellationToken or a std::stop_token");
        return std::invoke(work, token.StopToken());
    }
}

template <class F>
using TokenResult =
    std::remove_cvref_t<decltype(InvokeWithToken(std::declval<F&>(), std::declval<const CancellationToken&>()))>;

template <class T, class F>
class TaskJob final : public PoolJob {
public:
    TaskJob(std::shared_ptr<TaskState<T>> state, F work, CancellationToken token)
        : state_(std::move(state)), work_(std::move(work)), token_(std::move(token)) {}

    void Execute() override
    {
        auto how = TaskStatus::RanToCompletion;
        try {
            token_.ThrowIfCancellationRequested();
            if constexpr (std::is_void_v<T>) {
                InvokeWithToken(*work_, token_);
            } else {
                state_->value.emplace(InvokeWithToken(*work_, token_));
            }
        } catch (const OperationCanceled&) {
            state_->error = std::current_exception();
            how = TaskStatus::Canceled;
        } catch (...) {
            state_->error = std::current_exception();
            how = TaskStatus::Faulted;
        }
        // Captures go before completion shows, so a poller that sees it finished holds the last reference.
        work_.reset();
        state_->Finish(how);
    }

    void Abandon() override
    {
        work_.reset();
        state_->error = std::make_exception_ptr(OperationCanceled());
        state_->Finish(TaskStatus::Canceled);
    }

private:
    std::shared_ptr<TaskState<T>> state_;
    std::optional<F> work_;
    CancellationToken token_;
};

} // namespace detail

// A handle to work on the pool. The game thread polls it once per frame; Result rethrows what the
// work threw (OperationCanceled for a cancelled task). Copies share the same task.
template <class T>
class Task {
public:
    Task() = default;

    bool IsValid() const { return state_ != nullptr; }
    TaskStatus Status() const { return state_ ? state_->status.load() : TaskStatus::Running; }
    bool IsCompleted() const { return Status() != TaskStatus::Running; }
    bool IsCompletedSuccessfully() const { return Status() == TaskStatus::RanToCompletion; }
    bool IsFaulted() const { return Status() == TaskStatus::Faulted; }
    bool IsCanceled() const { return Status() == TaskStatus::Canceled; }

    // Waits for the task to end in any way; throws OperationCanceled only for the token.
    void Wait(const CancellationToken& token = {}) const
    {
        RequireState();
        std::unique_lock lock(state_->mutex);
        const bool ended = state_->done.wait(lock, token.StopToken(),
                                             [&] { return state_->status.load() != TaskStatus::Running; });
        if (!ended) throw OperationCanceled(token.IsTimedOut());
    }

    // Waits, then gives the value (which the caller may move from) or rethrows.
    std::add_lvalue_reference_t<T> Result() const
    {
        Wait();
        if (state_->error) std::rethrow_exception(state_->error);
        if constexpr (!std::is_void_v<T>) return *state_->value;
    }

private:
    friend class TaskPool;
    explicit Task(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}

    void RequireState() const
    {
        if (!state_) throw InvalidOperationError("The task was never started.");
    }

    std::shared_ptr<detail::TaskState<T>> state_;
};

// A fixed set of worker threads taking tasks in the order they were started. A task that waits
// for another task queued behind it on a busy pool never wakes: block on pool work only from
// outside the pool.
class TaskPool {
public:
    explicit TaskPool(std::size_t workerCount);
    // Lets running tasks finish; tasks still queued end as cancelled.
    ~TaskPool();
    TaskPool(const TaskPool&) = delete;
    TaskPool& operator=(const TaskPool&) = delete;

    // One worker per hardware thread, at least two.
    static TaskPool& Shared();

    std::size_t WorkerCount() const { return workers_.size(); }

    // A token already cancelled when a worker takes the task cancels it without running the work.
    template <class F>
    auto Run(F work, CancellationToken token = {})
    {
        using T = detail::TokenResult<F>;
        auto state = std::make_shared<detail::TaskState<T>>();
        Enqueue(std::make_unique<detail::TaskJob<T, F>>(state, std::move(work), std::move(token)));
        return Task<T>(std::move(state));
    }

private:
    void Enqueue(std::unique_ptr<detail::PoolJob> job);
    void Work();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::unique_ptr<detail::PoolJob>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

struct Tasks {
    // Runs on the shared pool.
    template <class F>
    static auto Run(F work, CancellationToken token = {})
    {
        return TaskPool::Shared().Run(std::move(work), std::move(token));
    }

    // A pause that ends early, with OperationCanceled, when the token is cancelled.
    static void Delay(std::chrono::steady_clock::duration duration, const CancellationToken& token = {});
};

} // namespace kitmoor
