#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace kitmoor {

// Every error carries the user's sentence as what(); screens show it as a one-line notice.
class KitmoorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A bad file or document.
class InvalidDataError : public KitmoorError {
public:
    using KitmoorError::KitmoorError;
};

// A refused operation or a failing service.
class IoError : public KitmoorError {
public:
    using KitmoorError::KitmoorError;
};

// An operation called in the wrong state.
class InvalidOperationError : public KitmoorError {
public:
    using KitmoorError::KitmoorError;
};

// Command-line misuse or a bad argument.
class InvalidArgumentError : public KitmoorError {
public:
    using KitmoorError::KitmoorError;
};

// A transport failure, with the HTTP status when the server answered.
class HttpRequestError : public KitmoorError {
public:
    explicit HttpRequestError(const std::string& message, std::optional<int> status = std::nullopt)
        : KitmoorError(message), status_(status) {}

    std::optional<int> Status() const { return status_; }

    // Worth another attempt: time-outs, throttling and the gateway family.
    bool IsTransient() const
    {
        if (!status_) return false;
        switch (*status_) {
        case 408: case 429: case 500: case 502: case 503: case 504: return true;
        default: return false;
        }
    }

private:
    std::optional<int> status_;
};

// A cancelled wait or operation; TimedOut tells a deadline from a caller's cancellation.
class OperationCanceled : public KitmoorError {
public:
    explicit OperationCanceled(bool timedOut = false)
        : KitmoorError(timedOut ? "The operation timed out." : "The operation was canceled."), timedOut_(timedOut) {}
    OperationCanceled(const std::string& message, bool timedOut)
        : KitmoorError(message), timedOut_(timedOut) {}

    bool TimedOut() const { return timedOut_; }

private:
    bool timedOut_;
};

// No output device could be opened: the machine has no sound card, or none the library can drive.
class NoAudioHardwareError : public KitmoorError {
public:
    using KitmoorError::KitmoorError;
};

} // namespace kitmoor
