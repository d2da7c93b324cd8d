#pragma once

#include "services/Url.h"
#include "support/Guid.h"
#include "support/JsonNode.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kitmoor {

// Which hosted backend, backend instance and game workers the program talks to. Settings that
// fail validation are never used and never saved.
struct NativeServiceConfig {
    static constexpr std::string_view Product = "vokra-spyre-native";
    // The hosted backend's key forms: a publishable key, and the legacy token key opening "eyJ".
    static constexpr std::string_view PublishableKeyPrefix = "sb_publishable_";
    static constexpr std::string_view LegacyTokenPrefix = "eyJ";
    static constexpr const char* FileName = "connection.json";

    NativeServiceConfig(kitmoor::Url url, std::string publishableKey, Guid instance,
                        std::optional<std::filesystem::path> localRoot = std::nullopt,
                        std::optional<kitmoor::Url> distributionUrl = std::nullopt,
                        std::optional<kitmoor::Url> matchmakerUrl = std::nullopt);

    kitmoor::Url Url;
    std::string PublishableKey;
    Guid Instance;
    // Replaces Root as the parent of CacheRoot; never read from or written to the file.
    std::optional<std::filesystem::path> LocalRoot;
    std::optional<kitmoor::Url> DistributionUrl;
    std::optional<kitmoor::Url> MatchmakerUrl;

    // "services" in "VokraSpyreNative" under the application-data folder: where the installed
    // copy lives.
    static std::filesystem::path Root();
    // LocalRoot or Root, then "cache", then the instance id.
    std::filesystem::path CacheRoot() const;
    // The key-ring account of this instance: the project host, "/" and the instance id.
    std::string SessionAccount() const;

    // The connection file's text, validated.
    static NativeServiceConfig Parse(std::string_view text);
    // Throws InvalidDataError with the user's sentence of the first rule broken.
    static void Validate(const NativeServiceConfig& settings);
    void Validate() const { Validate(*this); }
    JsonPtr Json() const;
    // Validates, then replaces the file (default: the installed copy) in one atomic step.
    void Save(const std::optional<std::filesystem::path>& path = std::nullopt) const;

    // Without a path: the installed copy when it exists, else the built-in one. With a path:
    // that file, or nothing when it does not exist.
    static std::optional<NativeServiceConfig> Load(const std::optional<std::filesystem::path>& path = std::nullopt);
    static NativeServiceConfig LoadInstalled(const std::optional<std::filesystem::path>& path = std::nullopt);
    static NativeServiceConfig LoadBundled();

    std::string ToString() const;
    bool operator==(const NativeServiceConfig& other) const;
    std::size_t Hash() const;
};

} // namespace kitmoor

template <>
struct std::hash<kitmoor::NativeServiceConfig> {
    std::size_t operator()(const kitmoor::NativeServiceConfig& settings) const { return settings.Hash(); }
};
