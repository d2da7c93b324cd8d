#include "support/Cancellation.h"

#include "support/Errors.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace kitmoor {

namespace detail {

using Clock = std::chrono::steady_clock;
using TimerEntries = std::multimap<Clock::time_point, CancellationState*>;

enum class CancelReason : int { None, Canceled, TimedOut };

struct CancellationState : std::enable_shared_from_this<CancellationState> {
    ~CancellationState();

    // The first reason wins; it is stored before the stop so any observer of the stop sees it.
    void Cancel(CancelReason why)
    {
        auto expected = CancelReason::None;
        if (reason.compare_exchange_strong(expected, why)) source.request_stop();
    }

    bool TimedOut() const
    {
        return source.stop_requested() && reason.load() == CancelReason::TimedOut;
    }

    std::stop_source source;
    std::atomic<CancelReason> reason{CancelReason::None};
    std::optional<std::stop_callback<std::function<void()>>> parentLink;

    // Guarded by the deadline timer's mutex.
    std::optional<TimerEntries::iterator> timerEntry;
    std::atomic<bool> everArmed{false};
};

// One thread serves every deadline, so a deadline costs a map entry rather than a thread.
class DeadlineTimer {
public:
    static DeadlineTimer& Instance()
    {
        static DeadlineTimer timer;
        return timer;
    }

    void Arm(CancellationState& state, Clock::time_point due)
    {
        {
            std::lock_guard lock(mutex_);
            if (state.timerEntry) entries_.erase(*state.timerEntry);
            state.timerEntry = entries_.emplace(due, &state);
            state.everArmed = true;
            ++version_;
        }
        changed_.notify_one();
    }

    void Disarm(CancellationState& state)
    {
        std::lock_guard lock(mutex_);
        if (!state.timerEntry) return;
        entries_.erase(*state.timerEntry);
        state.timerEntry.reset();
        ++version_;
    }

private:
    DeadlineTimer() : thread_([this](std::stop_token stop) { Run(stop); }) {}

    void Run(const std::stop_token& stop)
    {
        std::unique_lock lock(mutex_);
        while (!stop.stop_requested()) {
            const auto seen = version_;
            const auto changed = [&] { return version_ != seen; };
            if (entries_.empty()) {
                changed_.wait(lock, stop, changed);
                continue;
            }
            const auto first = entries_.begin();
            const auto due = first->first; // the entry may go while we wait
            if (Clock::now() < due) {
                changed_.wait_until(lock, stop, due, changed);
                continue;
            }
            // A state whose last owner is going away is left to its destructor, which waits
            // for this mutex and finds its entry gone.
            CancellationState* state = first->second;
            state->timerEntry.reset();
            entries_.erase(first);
            auto alive = state->weak_from_this().lock();
            if (!alive) continue;
            lock.unlock();
            alive->Cancel(CancelReason::TimedOut);
            alive.reset();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable_any changed_;
    TimerEntries entries_;
    unsigned long long version_ = 0;
    std::jthread thread_; // last, so it starts after everything it uses
};

CancellationState::~CancellationState()
{
    if (everArmed) DeadlineTimer::Instance().Disarm(*this);
}

} // namespace detail

bool CancellationToken::IsTimedOut() const
{
    return state_ && state_->TimedOut();
}

void CancellationToken::ThrowIfCancellationRequested() const
{
    if (IsCancellationRequested()) throw OperationCanceled(IsTimedOut());
}

CancellationSource::CancellationSource() : state_(std::make_shared<detail::CancellationState>()) {}

CancellationSource::CancellationSource(const CancellationToken& parent) : CancellationSource()
{
    if (!parent.StopToken().stop_possible()) return;
    // The link runs on the parent's cancelling thread, or here when the parent is already done.
    state_->parentLink.emplace(parent.StopToken(), [state = state_.get(), parent] {
        state->Cancel(parent.IsTimedOut() ? detail::CancelReason::TimedOut : detail::CancelReason::Canceled);
    });
}

CancellationSource::~CancellationSource() = default;

CancellationToken CancellationSource::Token() const
{
    return CancellationToken(state_->source.get_token(), state_);
}

void CancellationSource::Cancel()
{
    state_->Cancel(detail::CancelReason::Canceled);
}

void CancellationSource::CancelAfter(std::chrono::steady_clock::duration delay)
{
    if (state_->source.stop_requested()) return;
    if (delay <= std::chrono::steady_clock::duration::zero()) {
        state_->Cancel(detail::CancelReason::TimedOut);
        return;
    }
    detail::DeadlineTimer::Instance().Arm(*state_, detail::Clock::now() + delay);
}

bool CancellationSource::IsCancellationRequested() const
{
    return state_->source.stop_requested();
}

bool CancellationSource::IsTimedOut() const
{
    return state_->TimedOut();
}

} // namespace kitmoor
