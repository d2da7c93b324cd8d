#pragma once

#include "support/JsonNode.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kitmoor {

// How catalog items are acquired, and the selection slots that the readiness rules name.
struct CatalogReadiness {
    // The six acquisition modes with their labels, by position. A stored acquisition may also be
    // "auto", which Mode resolves.
    static constexpr std::array<std::string_view, 6> Modes = {"starter", "free", "spyres", "reward", "included", "money"};
    static constexpr std::array<std::string_view, 6> ModeLabels = {"INICIAL",    "GRATUITO", "ESPYRAS",
                                                                   "RECOMPENSA", "INCLUIDO EN PACK/AUTO", "DINERO"};

    // The selection slots 0 (vehicle) to 7 (engine), as GarageSelection numbers them.
    static constexpr std::array<std::string_view, 8> SlotKinds = {"vehicle",    "wheel", "cannon",    "tombstone",
                                                                  "projectile", "nitro", "explosion", "engine"};
    static constexpr std::array<std::string_view, 8> SlotLabels = {"AUTO",      "RUEDAS", "CAÑÓN",     "LÁPIDA",
                                                                   "PROYECTIL", "NITRO",  "EXPLOSIÓN", "MOTOR"};
    // The member of a legacy source profile that named the slot's factory piece; none for the car.
    static constexpr std::array<std::string_view, 8> SourceProfileKeys = {
        "", "defaultWheelId", "defaultCannonId", "defaultTombstoneId", "defaultProjectileId", "defaultNitroId",
        "defaultExplosionId", "defaultEngineSoundId"};

    // An InvalidDataError "Adquisición inválida" unless the text is "auto" or one of the modes.
    static void ValidateAcquisition(std::string_view acquisition);
    // The effective mode: a stored mode other than "auto" as it is (unchecked); "auto" from the
    // legacy migration ("starter", then "economy"."purchasable"), else from the spyres price.
    static std::string Mode(std::string_view acquisition, std::int32_t price, const JsonNode* migration);
    // The mode's label; anything else (also "auto") is an InvalidArgumentError.
    static std::string_view Label(std::string_view mode);
    // Whether the mode sells for a currency: "spyres" or "money".
    static bool SaleCurrency(std::string_view acquisition);
};

} // namespace kitmoor
