#pragma once

#include "support/Cancellation.h"
#include "support/FileLock.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace kitmoor {

// The one secret the backend client keeps between runs: the refresh token of a remembered session.
// Every store keeps one item per program and backend instance, refuses a blank secret or one of
// more than 32,768 UTF-16 code units ("Sesión inválida"), and treats deleting nothing as success.
class ISessionStore {
public:
    virtual ~ISessionStore() = default;

    virtual std::optional<std::string> Read() = 0;
    // Replaces any earlier secret; the item then names no account.
    virtual void Write(std::string_view secret) = 0;
    virtual void Delete() = 0;
    // Deletes the secret only while it is the expected one, so that a session another process
    // stored since is kept. The default reads right before deleting; between the two, a write by
    // another process can still land and be deleted (a key ring offers no compare-and-delete).
    virtual void DeleteIf(std::string_view expected);

    // As Write, and the item names the account the secret belongs to, so that a process of
    // another account can tell it is not its own without spending it.
    virtual void WriteOwned(std::string_view secret, std::string_view account);
    // The account the item names while it holds that secret; none when it names none, or holds
    // another secret. The default knows only what this object wrote.
    virtual std::optional<std::string> OwnerOf(std::string_view secret);

    // Held by a process while it reads the item, renews its token and stores the new one, so that
    // no other process renews the same token meanwhile or deletes what this one is replacing; the
    // item has no compare-and-swap. A wait that outlasts the patience is a FileBusyError, a
    // cancellation an OperationCanceled. The default holds nothing: a store that no other process
    // shares.
    virtual std::unique_ptr<FileLock> Hold(std::chrono::milliseconds patience, const CancellationToken& cancel);

    static constexpr std::size_t MaxSecretLength = 32768;
    static constexpr std::size_t MaxStoredBytes = 65536;

    // Throws InvalidArgumentError "Sesión inválida" for a secret no store may keep.
    static void CheckSecret(std::string_view secret);

private:
    // What this object last wrote with an account; a copy starts with the same record.
    struct OwnedRecord {
        OwnedRecord() = default;
        OwnedRecord(const OwnedRecord& other);
        OwnedRecord& operator=(const OwnedRecord& other);
        mutable std::mutex Mutex;
        std::optional<std::string> Secret;
        std::string Owner;
    };
    OwnedRecord owned_;
};

} // namespace kitmoor
