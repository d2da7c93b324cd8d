/*
 * Holds the newest cues in arrival order by dropping from the front before each append, so 32 is
 * the most that wait.
 */
#include "shared/match/FeedbackQueue.h"

#include <utility>

namespace kitmoor {

void FeedbackQueue::Enqueue(FeedbackCue cue)
{
    while (cues_.size() >= Capacity) cues_.pop_front();
    cues_.push_back(std::move(cue));
}

std::optional<FeedbackCue> FeedbackQueue::TryDequeue()
{
    if (cues_.empty()) return std::nullopt;
    FeedbackCue cue = std::move(cues_.front());
    cues_.pop_front();
    return cue;
}

} // namespace kitmoor
