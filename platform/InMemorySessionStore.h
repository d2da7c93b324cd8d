#pragma once

#include "platform/ISessionStore.h"

#include <mutex>

namespace kitmoor {

// A store that lives only as long as the object: for checks and tests, never for a real session.
class InMemorySessionStore final : public ISessionStore {
public:
    InMemorySessionStore() = default;
    explicit InMemorySessionStore(std::string secret) : secret_(std::move(secret)) {}

    std::optional<std::string> Read() override;
    void Write(std::string_view secret) override;
    void Delete() override;

private:
    std::mutex mutex_;
    std::optional<std::string> secret_;
};

} // namespace kitmoor
