#pragma once

#include "services/promotions/HomePromotion.h"
#include "services/promotions/StorefrontHosts.h"
#include "support/JsonNode.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kitmoor {

// The published home-promotions document as the game reads it: the cards it may show.
struct HomePromotionDocument {
    static constexpr std::string_view Schema = "vokra-spyre-home-promotions@2";
    static constexpr std::string_view SchemaV1 = "vokra-spyre-home-promotions@1";
    static constexpr std::size_t MaxCards = 20;
    static constexpr std::size_t MaxRowLength = 32768;
    static constexpr std::size_t MinImageBytes = 24;
    static constexpr std::size_t MaxImageBytes = 2097152;
    static constexpr std::uint32_t MaxImageSide = 2048;

    std::int64_t Revision = 0;
    std::vector<HomePromotion> Cards;
    bool DemoIntro = true;

    bool operator==(const HomePromotionDocument&) const = default;

    // Reads a row {"revision", "document"}. A bad row, or a known schema with a bad card list, is
    // an InvalidDataError "Promociones inválidas."; a bad card is left out and the rest are kept;
    // an unknown schema or no document gives no cards. Members the reader does not know are
    // ignored (and count towards the row's size). A member of the wrong JSON type outside the
    // cards is an InvalidOperationError.
    static HomePromotionDocument Parse(const JsonNode* row);
    static HomePromotionDocument Parse(const JsonNode* row, const StorefrontHosts& hosts);

    // A card picture: its name is the SHA-256 of its bytes plus ".png" or ".jpg", it holds 24 bytes
    // to 2 MiB, and its PNG header, or the first frame marker of its JPEG, gives sides of 1 to 2048.
    // InvalidDataError otherwise.
    static void ValidateImage(std::span<const std::uint8_t> bytes, std::string_view name);

    // The length Parse holds against MaxRowLength: UTF-16 units of the row's compact JSON text.
    static std::size_t RowLength(const JsonNode& row);

    // 1 to 80 ASCII letters, digits, "_" or "-": card ids and the items of shop cards.
    static bool IsId(std::string_view id);
    // 64 lower-case hexadecimal digits, then ".png" or ".jpg".
    static bool IsImageName(std::string_view name);
};

} // namespace kitmoor
