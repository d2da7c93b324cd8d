#pragma once

#include "services/HttpMessages.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kitmoor {

struct BodyReadLimits {
    std::size_t Cap = 0;
    std::size_t Chunk = 4096;
    // When set, a body that delivers nothing for this long is abandoned with OperationCanceled
    // (TimedOut set). It is re-armed before every read, so a slow body that keeps delivering is
    // never cut off.
    std::optional<std::chrono::steady_clock::duration> Stall;
};

// The whole body, or nothing once it passes the cap: a declared length over the cap refuses it
// before any read, and the first chunk that crosses the cap stops the reading. Growth stops at the
// cap plus one chunk, so a large reply never holds twice its size. progress hears the size of
// every chunk kept.
std::optional<std::vector<std::uint8_t>> ReadBoundedBody(HttpResponse& response, const BodyReadLimits& limits,
                                                         const CancellationToken& cancel = {},
                                                         const std::function<void(std::size_t)>& progress = {});

} // namespace kitmoor
