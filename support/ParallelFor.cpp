/*
 * Spreads an index range over the calling thread and temporary helper threads, which run the same
 * lane. Lanes claim indices from one shared counter, so a slow body holds up only its own lane.
 * The first exception is kept, cancels the loop's token and is rethrown once the helpers are
 * joined.
 */
#include "support/ParallelFor.h"

#include "support/Errors.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kitmoor::detail {

void RunParallelFor(std::size_t begin, std::size_t end, int maxDegree,
                    const std::function<void(std::size_t, const CancellationToken&)>& body,
                    const CancellationToken& token)
{
    if (maxDegree < 1) throw InvalidArgumentError("The degree of parallelism must be at least 1.");
    // Comes before the range check, so a cancelled token throws even for an empty range.
    token.ThrowIfCancellationRequested();
    if (begin >= end) return;

    CancellationSource loop(token);
    const CancellationToken loopToken = loop.Token();
    std::atomic<std::size_t> next{begin};
    std::atomic<std::size_t> finished{0};
    std::mutex failureMutex;
    std::exception_ptr failure;

    const auto lane = [&] {
        while (!loopToken.IsCancellationRequested()) {
            const std::size_t index = next.fetch_add(1);
            if (index >= end) return;
            try {
                body(index, loopToken);
                ++finished;
            } catch (...) {
                {
                    std::lock_guard lock(failureMutex);
                    if (!failure) failure = std::current_exception();
                }
                loop.Cancel();
                return;
            }
        }
    };

    const std::size_t count = end - begin;
    // Eight allowed lanes over three indices give three: two helpers and the caller.
    const std::size_t lanes = std::min(static_cast<std::size_t>(maxDegree), count);
    {
        // Declared after everything the lanes use, so they are joined first.
        std::vector<std::jthread> helpers;
        helpers.reserve(lanes - 1);
        try {
            for (std::size_t i = 1; i < lanes; ++i) helpers.emplace_back(lane);
        } catch (...) {
            // Unwinding joins the helpers already started; without this they would first work
            // through the whole range.
            loop.Cancel();
            throw;
        }
        lane();
    }

    if (failure) std::rethrow_exception(failure);
    // Cancellation that arrives after the last body finished is not reported, since finished then
    // equals count.
    if (finished.load() < count) throw OperationCanceled(token.IsTimedOut());
}

} // namespace kitmoor::detail
