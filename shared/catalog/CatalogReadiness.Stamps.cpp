/*
 * Decides whether a car's equipment or an article's effects still wait for a review. Both checks
 * first ask whether the migration left anything to review, then rebuild the reviewed content as
 * JSON and compare its hash with the stored stamp. No state is kept, so an edit to the content
 * reopens the review simply because the hashes no longer match.
 */
#include "shared/catalog/CatalogReadiness.h"

#include "shared/catalog/CanonicalJson.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "shared/catalog/LocalVehicle.h"
#include "shared/catalog/NativeArticle.h"
#include "support/JsonWriter.h"

namespace kitmoor {

namespace {

constexpr std::string_view StampPrefix = "v2:";

JsonPtr OptionalText(const std::optional<std::string>& value) { return value ? JsonNode::String(*value) : JsonPtr(); }

// The legacy profile's members are read leniently, as the legacy interiors are: anything but an
// object counts as missing.
const JsonNode* ObjectMember(const JsonNode* node, std::string_view name)
{
    if (!node || !node->IsObject()) return nullptr;
    const JsonNode* member = node->Get(name);
    return member && member->IsObject() ? member : nullptr;
}

} // namespace

std::string CatalogReadiness::Hash(const JsonNode* node) { return LocalCatalogStore::Hash(JsonWriter::Compact(node)); }

std::string CatalogReadiness::Stamp(const JsonNode* node)
{
    return std::string(StampPrefix) + CanonicalJson::Hash(node);
}

bool CatalogReadiness::Reviewed(const std::optional<std::string>& stamp, const JsonNode* node)
{
    if (!stamp) return false;
    // The prefix tells the two forms apart: an older stamp is bare hex digits, so it cannot start
    // with "v". It is compared with the hash of the compact text, where member order still counts.
    if (stamp->starts_with(StampPrefix)) return *stamp == Stamp(node);
    return *stamp == Hash(node);
}

std::string CatalogReadiness::EquipmentStamp(const LocalVehicle& vehicle)
{
    const JsonPtr calibration = vehicle.Calibration.Json();
    return Stamp(calibration.get());
}

JsonPtr CatalogReadiness::PresentationContent(const NativeArticle& article)
{
    const JsonNode* entry = article.Entry && article.Entry->IsObject() ? article.Entry.get() : nullptr;
    // These member names and values are the hashed text, so adding or renaming one here can make
    // stored presentation stamps stale.
    JsonPtr content = JsonNode::Object();
    content->Set("model", JsonNode::Clone(article.Model.get()));
    content->Set("audio", JsonNode::Clone(article.Audio.get()));
    content->Set("emitters", JsonNode::Clone(article.Emitters.get()));
    content->Set("mesh", OptionalText(article.Mesh));
    content->Set("sound", OptionalText(article.Sound));
    content->Set("links", JsonNode::Clone(article.Links.get()));
    content->Set("compiledSound", JsonNode::Clone(entry ? entry->Get("sound") : nullptr));
    content->Set("impactSound", JsonNode::Clone(entry ? entry->Get("impactSound") : nullptr));
    return content;
}

std::vector<int> CatalogReadiness::InferredSlots(const LocalVehicle& vehicle)
{
    const JsonNode* profile = ObjectMember(vehicle.Migration.get(), "sourceProfile");
    if (!profile) return {};
    // A missing "game" leaves all seven slots inferred, whereas a missing profile above returns
    // none, as nothing was migrated from one.
    const JsonNode* game = ObjectMember(profile, "game");
    std::vector<int> slots;
    // Starts at 1 because slot 0 is the car itself, which has no profile key.
    for (int slot = 1; slot <= 7; ++slot) {
        const JsonNode* piece = game ? game->Get(SourceProfileKeys[static_cast<std::size_t>(slot)]) : nullptr;
        if (!piece || (piece->IsString() && piece->GetString().empty())) slots.push_back(slot);
    }
    return slots;
}

bool CatalogReadiness::EquipmentPending(const LocalVehicle& vehicle)
{
    // Cars without guessed slots leave here, so they need no stamp at all.
    if (InferredSlots(vehicle).empty()) return false;
    const JsonPtr calibration = vehicle.Calibration.Json();
    return !Reviewed(vehicle.EquipmentReview, calibration.get());
}

bool CatalogReadiness::PresentationPending(const NativeArticle& article)
{
    const JsonNode* migration = article.Migration && article.Migration->IsObject() ? article.Migration.get() : nullptr;
    const JsonNode* flag = migration ? migration->Get("effectsNeedVisualReview") : nullptr;
    if (!flag || !flag->IsBoolean() || !flag->GetBoolean()) return false;
    const JsonPtr content = PresentationContent(article);
    return !Reviewed(article.PresentationReview, content.get());
}

} // namespace kitmoor
