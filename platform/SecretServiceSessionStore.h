#pragma once

#include "platform/ISessionStore.h"

#include <filesystem>
#include <optional>
#include <string>

namespace kitmoor {

// The session secret as one item of the user's key ring, reached through the freedesktop Secret
// Service (gnome-keyring, KWallet). Only the attributes service and account identify the item;
// the attribute user names the account whose token it holds, when known. The label is given when
// the item is created and kept on later writes, which change the item in place. Every operation is
// synchronous and may block on the key ring, so callers keep it off the game thread.
class SecretServiceSessionStore final : public ISessionStore {
public:
    static constexpr const char* EditorService = "com.velisork.vokraspyre.kitmoor.session";
    static constexpr const char* GameService = "com.velisork.vokraspyre.game.session";
    static constexpr const char* EditorLabel = "Vokra Spyre · Sesión de Kitmoor";
    static constexpr const char* GameLabel = "Vokra Spyre · Sesión del juego";

    // The lock that Hold takes lives in lockFolder, by default the user's runtime folder
    // (RuntimeFolder, then VokraSpyreNative), else the application-data folder's services folder.
    SecretServiceSessionStore(std::string service, std::string account, std::string label,
                              std::optional<std::filesystem::path> lockFolder = std::nullopt);

    // The account names one backend instance: the project host, "/" and the instance id
    // (NativeServiceConfig::SessionAccount), so sessions never cross instances.
    static SecretServiceSessionStore ForEditor(std::string account);
    static SecretServiceSessionStore ForGame(std::string account);

    const std::string& Service() const { return service_; }
    const std::string& Account() const { return account_; }
    const std::string& Label() const { return label_; }

    std::optional<std::string> Read() override;
    void Write(std::string_view secret) override;
    void Delete() override;
    void WriteOwned(std::string_view secret, std::string_view account) override;
    std::optional<std::string> OwnerOf(std::string_view secret) override;
    // A file lock named after the service and the account (host and instance), so that it
    // excludes exactly the processes that share this item.
    std::unique_ptr<FileLock> Hold(std::chrono::milliseconds patience, const CancellationToken& cancel) override;
    std::filesystem::path LockPath() const;
    // The user's runtime folder: the variable's value when it is an absolute path, else perUser
    // (/run/user/<uid>) while it is a directory of this user that nobody else may write into.
    static std::optional<std::filesystem::path> RuntimeFolder(const char* variable,
                                                              const std::filesystem::path& perUser);
    // Longer lock names are hashed, to a name of fixed length.
    static constexpr std::size_t MaxLockNameLength = 200;

private:
    std::string service_;
    std::string account_;
    std::string label_;
    std::optional<std::filesystem::path> lockFolder_;

    void WriteItem(std::string_view secret, const std::optional<std::string_view>& account);
};

} // namespace kitmoor
