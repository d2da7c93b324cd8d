/*
 * Supplies the shared secret check and the defaults a store may override: owned_ remembers the
 * last secret written with an account, under its own mutex, and Hold locks nothing.
 */
#include "platform/ISessionStore.h"

#include "support/Errors.h"
#include "support/Text.h"

namespace kitmoor {

void ISessionStore::CheckSecret(std::string_view secret)
{
    if (Text::IsNullOrWhiteSpace(secret) || Text::Length(secret) > MaxSecretLength)
        throw InvalidArgumentError("Sesión inválida");
}

void ISessionStore::DeleteIf(std::string_view expected)
{
    // An empty store never equals a string, so nothing is deleted then.
    if (Read() == expected) Delete();
}

ISessionStore::OwnedRecord::OwnedRecord(const OwnedRecord& other)
{
    *this = other;
}

ISessionStore::OwnedRecord& ISessionStore::OwnedRecord::operator=(const OwnedRecord& other)
{
    if (this == &other) return *this;
    // Both mutexes are taken together, so two crossed assignments cannot deadlock.
    std::scoped_lock lock(Mutex, other.Mutex);
    Secret = other.Secret;
    Owner = other.Owner;
    return *this;
}

void ISessionStore::WriteOwned(std::string_view secret, std::string_view account)
{
    // Write comes first: if it throws, the old record stays.
    Write(secret);
    std::lock_guard lock(owned_.Mutex);
    owned_.Secret = std::string(secret);
    owned_.Owner = std::string(account);
}

std::optional<std::string> ISessionStore::OwnerOf(std::string_view secret)
{
    std::lock_guard lock(owned_.Mutex);
    if (owned_.Secret != secret) return std::nullopt;
    return owned_.Owner;
}

std::unique_ptr<FileLock> ISessionStore::Hold(std::chrono::milliseconds, const CancellationToken&)
{
    return nullptr;
}

} // namespace kitmoor
