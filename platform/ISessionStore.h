#pragma once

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
    // Replaces any earlier secret.
    virtual void Write(std::string_view secret) = 0;
    virtual void Delete() = 0;
    // Deletes the secret only while it is the expected one, so that a session another process
    // stored since is kept. The default reads right before deleting; between the two, a write by
    // another process can still land and be deleted (a key ring offers no compare-and-delete).
    virtual void DeleteIf(std::string_view expected);

    static constexpr std::size_t MaxSecretLength = 32768;
    static constexpr std::size_t MaxStoredBytes = 65536;

    // Throws InvalidArgumentError "Sesión inválida" for a secret no store may keep.
    static void CheckSecret(std::string_view secret);
};

} // namespace kitmoor
