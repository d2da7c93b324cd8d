/*
 * Keeps the secret in one optional under a mutex; a refused secret throws before the assignment,
 * so the earlier one stays.
 */
#include "platform/InMemorySessionStore.h"

namespace kitmoor {

std::optional<std::string> InMemorySessionStore::Read()
{
    std::lock_guard lock(mutex_);
    return secret_;
}

void InMemorySessionStore::Write(std::string_view secret)
{
    CheckSecret(secret);
    std::lock_guard lock(mutex_);
    secret_ = std::string(secret);
}

void InMemorySessionStore::Delete()
{
    std::lock_guard lock(mutex_);
    secret_.reset();
}

} // namespace kitmoor
