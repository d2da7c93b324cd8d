#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kitmoor {

class LocalCatalogStore {
public:
    // The content-addressed part of an asset name: SHA-256 as 64 lower-case hex digits.
    static std::string Hash(std::span<const std::uint8_t> bytes);
    static std::string Hash(std::string_view bytes);
    // The name itself when it is 64 hex digits (either case) plus ".mp3", ".png", ".wav",
    // ".glb", ".jpg", ".mesh" or ".webp", with no folder part; otherwise an InvalidDataError.
    static std::string AssetName(std::string_view name);
};

} // namespace kitmoor
