/*
 * Keeps one process-wide suffix behind a mutex: readers get a copy, and a scope object swaps the
 * value in and restores the old one on destruction. Overlapping scopes must end in reverse order,
 * or a replaced value comes back.
 */
#include "shared/online/play/MatchmakingDomain.h"

#include <mutex>
#include <utility>

namespace kitmoor {

namespace {

std::mutex& SuffixLock()
{
    static std::mutex lock;
    return lock;
}

std::string& Suffix()
{
    static std::string suffix = KITMOOR_MATCHMAKING_DOMAIN_SUFFIX;
    return suffix;
}

} // namespace

std::string MatchmakingDomainSuffix()
{
    std::lock_guard lock(SuffixLock());
    return Suffix();
}

ScopedMatchmakingDomainSuffix::ScopedMatchmakingDomainSuffix(std::string suffix)
{
    std::lock_guard lock(SuffixLock());
    previous_ = std::exchange(Suffix(), std::move(suffix));
}

ScopedMatchmakingDomainSuffix::~ScopedMatchmakingDomainSuffix()
{
    std::lock_guard lock(SuffixLock());
    Suffix() = std::move(previous_);
}

} // namespace kitmoor
