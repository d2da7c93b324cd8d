#pragma once

#include <string>

namespace kitmoor {

// The outside matchmaking service's domain, with its leading dot: the coordinator's match servers
// and the ticket service both live under it. Built in from the deployment's setting.
std::string MatchmakingDomainSuffix();

// Tests put their own names under a suffix that resolves nowhere; the scope restores the value.
class ScopedMatchmakingDomainSuffix {
public:
    explicit ScopedMatchmakingDomainSuffix(std::string suffix);
    ~ScopedMatchmakingDomainSuffix();
    ScopedMatchmakingDomainSuffix(const ScopedMatchmakingDomainSuffix&) = delete;
    ScopedMatchmakingDomainSuffix& operator=(const ScopedMatchmakingDomainSuffix&) = delete;

private:
    std::string previous_;
};

} // namespace kitmoor
