#pragma once

#include "support/Cancellation.h"

#include <cstddef>
#include <functional>
#include <stop_token>
#include <type_traits>

namespace kitmoor {

namespace detail {
void RunParallelFor(std::size_t begin, std::size_t end, int maxDegree,
                    const std::function<void(std::size_t, const CancellationToken&)>& body,
                    const CancellationToken& token);
}

// Runs body(i) for every i in [begin, end), never more than maxDegree at once, on the calling
// thread and threads of its own (the bodies usually block on the network, and pool workers may
// call this). The body may also take the loop's token, as a CancellationToken or a std::stop_token:
// it is cancelled with the caller's token and by the first failure, which stops the other bodies.
// Rethrows the first exception; OperationCanceled when the caller's cancellation left indices
// undone.
template <class Body>
void ParallelFor(std::size_t begin, std::size_t end, int maxDegree, Body&& body, const CancellationToken& token = {})
{
    detail::RunParallelFor(begin, end, maxDegree, [&body](std::size_t index, const CancellationToken& loopToken) {
        if constexpr (std::is_invocable_v<Body&, std::size_t, const CancellationToken&>) {
            body(index, loopToken);
        } else if constexpr (std::is_invocable_v<Body&, std::size_t, std::stop_token>) {
            body(index, loopToken.StopToken());
        } else {
            static_assert(std::is_invocable_v<Body&, std::size_t>,
                          "the body takes an index, and optionally a CancellationToken or a std::stop_token");
            body(index);
        }
    }, token);
}

} // namespace kitmoor
