#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

// Base64 of RFC 4648: the standard alphabet with "=" padding, and the URL alphabet without it.
struct Base64 {
    static std::string Encode(std::span<const std::uint8_t> bytes);
    static std::string Encode(std::string_view bytes);
    static std::string EncodeUrl(std::span<const std::uint8_t> bytes);
    static std::string EncodeUrl(std::string_view bytes);

    // Standard alphabet, padded to a multiple of four. Anything else throws InvalidDataError.
    static std::vector<std::uint8_t> Decode(std::string_view text);
    // URL alphabet; padding may be left out but, when present, must be complete.
    static std::vector<std::uint8_t> DecodeUrl(std::string_view text);
};

} // namespace kitmoor
