#pragma once

#include <chrono>
#include <memory>
#include <stop_token>

namespace kitmoor {

namespace detail {
struct CancellationState;
}

// What a cancellable operation observes. Deadlines arrive through the same std::stop_token as a
// caller's cancellation, so anything that can watch a stop_token wakes for both; IsTimedOut
// tells them apart afterwards.
class CancellationToken {
public:
    // Never cancelled.
    CancellationToken() = default;
    // A caller's own stop token; its stops count as cancellations, never as time-outs.
    CancellationToken(std::stop_token stop) : stop_(std::move(stop)) {}

    const std::stop_token& StopToken() const { return stop_; }
    bool IsCancellationRequested() const { return stop_.stop_requested(); }
    // True only when the stop came from a deadline, here or in a parent source.
    bool IsTimedOut() const;
    // Throws OperationCanceled, with TimedOut set for a deadline.
    void ThrowIfCancellationRequested() const;

private:
    friend class CancellationSource;
    CancellationToken(std::stop_token stop, std::shared_ptr<const detail::CancellationState> state)
        : stop_(std::move(stop)), state_(std::move(state)) {}

    std::stop_token stop_;
    std::shared_ptr<const detail::CancellationState> state_;
};

// Owns a cancellation: Cancel for the caller's own, CancelAfter for a deadline. Whichever comes
// first decides how the token reports it. Tokens stay valid after the source is gone, and a
// pending deadline still fires for them.
class CancellationSource {
public:
    CancellationSource();
    // Linked: cancelled when the parent is, with the parent's reason; cancelling this one leaves
    // the parent alone.
    explicit CancellationSource(const CancellationToken& parent);
    ~CancellationSource();
    CancellationSource(const CancellationSource&) = delete;
    CancellationSource& operator=(const CancellationSource&) = delete;

    CancellationToken Token() const;

    void Cancel();
    // Starts or restarts the deadline; a delay of zero or less times out at once. Does nothing
    // once cancelled.
    void CancelAfter(std::chrono::steady_clock::duration delay);

    bool IsCancellationRequested() const;
    bool IsTimedOut() const;

private:
    std::shared_ptr<detail::CancellationState> state_;
};

} // namespace kitmoor
