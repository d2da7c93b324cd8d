#pragma once

#include "shared/match/FeedbackCue.h"

#include <cstddef>
#include <deque>
#include <optional>

namespace kitmoor {

// First in, first out, bounded: a producer never waits and never grows it past Capacity.
class FeedbackQueue {
public:
    static constexpr std::size_t Capacity = 32;

    // When Capacity cues are waiting, the oldest is dropped first.
    void Enqueue(FeedbackCue cue);
    // The oldest cue, removed; nothing when empty.
    std::optional<FeedbackCue> TryDequeue();
    void Clear() { cues_.clear(); }
    std::size_t Count() const { return cues_.size(); }

private:
    std::deque<FeedbackCue> cues_;
};

} // namespace kitmoor
