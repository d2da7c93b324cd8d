/*
 * Turns a stored acquisition into a mode, and a mode into its label by looking up the same
 * position in two parallel arrays. "auto" passes ValidateAcquisition but is not one of the modes,
 * so it must go through Mode before Label, which throws on it.
 */
#include "shared/catalog/CatalogReadiness.h"

#include "support/Errors.h"

#include <algorithm>

namespace kitmoor {

namespace {

bool IsTrue(const JsonNode* object, std::string_view name)
{
    const JsonNode* value = object->Get(name);
    return value && value->GetBoolean();
}

} // namespace

void CatalogReadiness::ValidateAcquisition(std::string_view acquisition)
{
    if (acquisition == "auto") return;
    if (std::find(Modes.begin(), Modes.end(), acquisition) == Modes.end()) throw InvalidDataError("Adquisición inválida");
}

std::string CatalogReadiness::Mode(std::string_view acquisition, std::int32_t price, const JsonNode* migration)
{
    if (acquisition != "auto") return std::string(acquisition);
    // A migration outranks the price: one with an "economy" that is not purchasable gives "reward"
    // even at a price of 500. The price decides only when neither "starter" nor "economy" settles
    // it.
    if (migration) {
        migration->RequireKind(JsonKind::Object);
        if (IsTrue(migration, "starter")) return "starter";
        if (const JsonNode* economy = migration->Get("economy")) {
            economy->RequireKind(JsonKind::Object);
            return IsTrue(economy, "purchasable") ? "spyres" : "reward";
        }
    }
    return price > 0 ? "spyres" : "free";
}

std::string_view CatalogReadiness::Label(std::string_view mode)
{
    const auto found = std::find(Modes.begin(), Modes.end(), mode);
    if (found == Modes.end()) throw InvalidArgumentError("Unknown acquisition mode: " + std::string(mode));
    return ModeLabels[static_cast<std::size_t>(found - Modes.begin())];
}

bool CatalogReadiness::SaleCurrency(std::string_view acquisition) { return acquisition == "spyres" || acquisition == "money"; }

} // namespace kitmoor
