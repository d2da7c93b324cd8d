/*
 * Collects a response body into one vector, a chunk at a time, and returns nothing once the cap is
 * passed.
 */
#include "services/BoundedBodyReader.h"

#include <algorithm>

namespace kitmoor {

std::optional<std::vector<std::uint8_t>> ReadBoundedBody(HttpResponse& response, const BodyReadLimits& limits,
                                                         const CancellationToken& cancel,
                                                         const std::function<void(std::size_t)>& progress)
{
    if (response.ContentLength && *response.ContentLength > limits.Cap) return std::nullopt;
    std::vector<std::uint8_t> bytes;
    if (!response.Body) return bytes;
    const std::size_t chunk = limits.Chunk;
    const std::size_t ceiling = limits.Cap + chunk;
    if (response.ContentLength) bytes.reserve(static_cast<std::size_t>(*response.ContentLength) + chunk);

    CancellationSource stall(cancel);
    for (;;) {
        if (limits.Stall) stall.CancelAfter(*limits.Stall);
        const std::size_t kept = bytes.size();
        // Capacity doubles up to the ceiling: with a cap of 10000 and chunks of 4096, a full
        // buffer of 8192 grows to 14096, not 16384.
        if (kept + chunk > bytes.capacity())
            bytes.reserve(std::min(std::max(bytes.capacity() * 2, kept + chunk), ceiling));
        bytes.resize(kept + chunk);
        const std::size_t count = response.Body->Read(std::span(bytes.data() + kept, chunk), stall.Token());
        if (count == 0) {
            bytes.resize(kept);
            return bytes;
        }
        // Comparing with the room left avoids overflow in a sum; a body of exactly the cap is
        // accepted.
        if (count > limits.Cap - std::min(kept, limits.Cap)) return std::nullopt;
        bytes.resize(kept + count);
        if (progress) progress(count);
    }
}

} // namespace kitmoor
