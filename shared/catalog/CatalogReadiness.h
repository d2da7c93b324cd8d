#pragma once

#include "support/JsonNode.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

class NativeArticle;
struct LocalVehicle;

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

    // Review stamps: "v2:" and the SHA-256 of the canonical text of the reviewed content, so
    // reordered members or another spelling of a number keep a stamp, and any other change makes
    // it stale. Older stamps are the bare Hash of the content as it is.

    // The 64 lower-case hex digits of the SHA-256 of the node's compact text.
    static std::string Hash(const JsonNode* node);
    static std::string Stamp(const JsonNode* node);
    // Whether the stored stamp, in either form, was made of this content.
    static bool Reviewed(const std::optional<std::string>& stamp, const JsonNode* node);
    // The stamp of a car's factory equipment: its calibration document.
    static std::string EquipmentStamp(const LocalVehicle& vehicle);
    // What a review of an article's effects and sounds looked at: model, audio, emitters, mesh,
    // sound, links and the entry's compiled sounds.
    static JsonPtr PresentationContent(const NativeArticle& article);
    // The slots 1 to 7 whose factory piece the legacy migration had to guess, ascending.
    static std::vector<int> InferredSlots(const LocalVehicle& vehicle);
    static bool EquipmentPending(const LocalVehicle& vehicle);
    static bool PresentationPending(const NativeArticle& article);

    // Why a car or an article cannot be published yet.
    struct Issue {
        std::string Id;
        std::string Message;
        std::string Code;
        std::int32_t Slot = 0;

        // "Issue { Id = …, Message = …, Code = …, Slot = … }"
        std::string ToString() const;
        bool operator==(const Issue&) const = default;
    };
    // Whether an item of the slot is published or shipped.
    using Availability = std::function<bool(int slot, std::string_view id)>;
    using Offers = std::map<std::string, const NativeArticle*, std::less<>>;

    // The issues of the cars, then of the articles, in input order; with an id only that item's,
    // still checked against all the given items and the shipped garage.
    static std::vector<Issue> Details(std::span<const LocalVehicle> vehicles, std::span<const NativeArticle> articles,
                                      std::optional<std::string_view> id = std::nullopt);
    static std::vector<std::string> Issues(std::span<const LocalVehicle> vehicles, std::span<const NativeArticle> articles);
    static std::vector<Issue> ArticleIssues(const NativeArticle& article, std::span<const NativeArticle> articles,
                                            const Availability& available);
    // The ready articles that may be sold as accessories of a car, by id (pointing into the list).
    // Two offers of one id are an InvalidOperationError.
    static Offers AccessoryOffers(std::span<const NativeArticle> articles);
    // The first reason the accessory cannot be offered with a car of that acquisition, or none.
    static std::optional<std::string> AccessoryIssue(std::string_view acquisition, int slot,
                                                     std::optional<std::string_view> id, const Offers& offers,
                                                     std::optional<std::span<const NativeArticle>> articles);
    // Cents for a money article, else its spyres price.
    static std::int32_t AccessoryAmount(const NativeArticle& article);
};

} // namespace kitmoor
