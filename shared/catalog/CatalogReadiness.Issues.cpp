/*
 * Finds what keeps cars and articles from being published and reports it as issues with a message,
 * a code and a slot. Details is the main path: it checks each car's price, equipment and
 * thumbnail, then passes each article to IssuesOf, asking a lookup over the given lists and the
 * shipped garage whether a piece exists. For cars with a purchase model it first gathers the
 * accessories fit for sale with AccessoryOffers and judges each slot against them with
 * AccessoryIssue. Issues reduces the result to its messages.
 */
#include "shared/catalog/CatalogReadiness.h"

#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/CatalogCommerce.h"
#include "shared/catalog/GarageCatalog.h"
#include "shared/catalog/LocalVehicle.h"
#include "shared/catalog/NativeArticle.h"
#include "shared/catalog/ShippedFileCache.h"
#include "support/Errors.h"
#include "support/Text.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace kitmoor {

namespace {

using Issue = CatalogReadiness::Issue;
using ArticleList = std::vector<const NativeArticle*>;

// The shipped garage, loaded again only when garage.json changed.
std::shared_ptr<const GarageCatalog> ShippedCatalog()
{
    static std::mutex mutex;
    static std::filesystem::path cachedPath;
    static ShippedFileCache::Stamp cachedStamp;
    static std::shared_ptr<const GarageCatalog> cached;

    const std::filesystem::path path = CatalogData::DefaultPath() / "garage" / "garage.json";
    // Taken before the load: if the file changes in between, the stored stamp is the older one and
    // the next call loads again.
    const ShippedFileCache::Stamp stamp = ShippedFileCache::Of(path);
    const std::lock_guard lock(mutex);
    if (!cached || cachedPath != path || !(cachedStamp == stamp)) {
        // Path and stamp are stored only after the load has succeeded, so a load that throws
        // leaves the old cache entry as it was. Callers that still hold the former catalog keep it
        // alive through their own pointer.
        cached = std::make_shared<const GarageCatalog>();
        cachedPath = path;
        cachedStamp = stamp;
    }
    return cached;
}

std::string NameOf(const NativeArticle& article) { return article.Name.value_or(""); }

void PriceAndCommerce(std::vector<Issue>& issues, const std::string& id, const std::string& name,
                      std::string_view category, const std::string& acquisition, std::int32_t price,
                      const std::optional<CatalogCommerce>& commerce, const JsonNode* migration)
{
    // The price test applies only when Mode settles on "spyres", so a price of 0 is reported there
    // and passed over in other modes. The commerce test runs either way, so one item can get both
    // issues.
    if (CatalogReadiness::Mode(acquisition, price, migration) == "spyres" && price < 1)
        issues.push_back({id, name + ": indicá un precio mayor que cero", "price", 0});
    if (const std::optional<std::string> message = CatalogCommerce::Issue(id, category, acquisition, price, commerce, true))
        issues.push_back({id, name + ": " + *message, "commerce", 0});
}

// Collects the problems of one article instead of stopping at the first. Sound links are looked up
// in the given list and pack links through the callback, so the caller decides what counts as
// present.
std::vector<Issue> IssuesOf(const NativeArticle& article, const ArticleList& articles,
                            const CatalogReadiness::Availability& available)
{
    std::vector<Issue> issues;
    const std::string id = article.Id.value_or("");
    const std::string name = NameOf(article);
    PriceAndCommerce(issues, id, name, article.Kind.value_or(""), article.Acquisition, article.Price, article.Commerce,
                     article.Migration.get());
    if (CatalogReadiness::PresentationPending(article))
        issues.push_back({id, name + ": revisar efecto y sonido nativos", "presentation", 0});

    // Emitters that are not an array are treated as missing, so an effect with such a value is
    // reported as having no particle layer.
    const JsonNode* emitters = article.Emitters && article.Emitters->IsArray() ? article.Emitters.get() : nullptr;
    if (ArticleKinds::Effect(article.Kind) && (!emitters || emitters->Count() == 0))
        issues.push_back({id, name + ": falta una capa de partículas", "particles", 0});
    if (emitters) {
        for (std::size_t i = 0; i < emitters->Count(); ++i) {
            const JsonNode* emitter = emitters->At(i);
            if (!emitter || !emitter->IsObject()) continue;
            // A layer of shape 6 needs a model. The message counts layers from one, so index 0 is
            // reported as layer 1.
            if (ArticleKinds::F(emitter, "shape", 0.0f) == 6.0f && !emitter->Get("model"))
                issues.push_back({id, name + ": falta cargar el GLB de la capa " + std::to_string(i + 1), "particle-model", 0});
        }
    }
    if (!article.Thumbnail) issues.push_back({id, name + ": falta miniatura", "thumbnail", 0});

    if (article.Links && article.Links->IsObject()) {
        for (const JsonMember& link : article.Links->Members()) {
            // Empty links and values that are not strings count as unset and raise no issue.
            if (!link.Value || !link.Value->IsString() || link.Value->GetString().empty()) continue;
            const std::string& target = link.Value->GetString();
            bool resolved = false;
            if (article.Kind == "pack") {
                // The position of the link's name in SlotKinds is the slot number handed to the
                // callback: a name found at index 2 asks for slot 2. A name not in the table stays
                // unresolved.
                const auto& kinds = CatalogReadiness::SlotKinds;
                const auto kind = std::find(kinds.begin(), kinds.end(), link.Name);
                resolved = kind != kinds.end() && available(static_cast<int>(kind - kinds.begin()), target);
            } else if (link.Name == "sound" || link.Name == "impactSound") {
                resolved = std::any_of(articles.begin(), articles.end(), [&](const NativeArticle* other) {
                    return other->Kind == "sound" && other->Id == target;
                });
            }
            // A link name that neither branch knows ends up here too, whatever its target is.
            if (!resolved) issues.push_back({id, name + ": vínculo inválido o sin publicar: " + link.Name, "link", 0});
        }
    }
    return issues;
}

ArticleList Pointers(std::span<const NativeArticle> articles)
{
    // The pointers lead into the caller's span, which has to outlive the list.
    ArticleList list;
    for (const NativeArticle& article : articles) list.push_back(&article);
    return list;
}

} // namespace

std::string CatalogReadiness::Issue::ToString() const
{
    return "Issue { Id = " + Id + ", Message = " + Message + ", Code = " + Code + ", Slot = " + std::to_string(Slot) + " }";
}

std::vector<CatalogReadiness::Issue> CatalogReadiness::ArticleIssues(const NativeArticle& article,
                                                                     std::span<const NativeArticle> articles,
                                                                     const Availability& available)
{
    return IssuesOf(article, Pointers(articles), available);
}

CatalogReadiness::Offers CatalogReadiness::AccessoryOffers(std::span<const NativeArticle> articles)
{
    // Ready articles are gathered first because they also form the list for sound links: an
    // accessory whose sound is not ready itself is not offered.
    ArticleList ready;
    for (const NativeArticle& article : articles)
        if (article.Status == "ready") ready.push_back(&article);
    // No slot piece counts as available here, so a pack with any link set fails its check.
    const Availability never = [](int, std::string_view) { return false; };
    Offers offers;
    for (const NativeArticle* article : ready) {
        // Rows start at 1 for accessories, since slot 0 belongs to the car.
        if (ArticleKinds::Row(article->Kind) < 1) continue;
        if (article->Acquisition != "spyres" && article->Acquisition != "money") continue;
        if (!IssuesOf(*article, ready, never).empty()) continue;
        // A second offer with the same id is an error and does not silently replace the first.
        // Articles dropped by the checks above do not count as repeats. The stored pointers lead
        // into the caller's span.
        if (!offers.emplace(article->Id.value_or(""), article).second)
            throw InvalidOperationError("Oferta repetida: " + article->Id.value_or(""));
    }
    return offers;
}

// Returns the first reason why a piece cannot fill the slot, or none when it can. The order of the
// tests decides which message is shown when several apply.
std::optional<std::string> CatalogReadiness::AccessoryIssue(std::string_view acquisition, int slot,
                                                            std::optional<std::string_view> id, const Offers& offers,
                                                            std::optional<std::span<const NativeArticle>> articles)
{
    if (!id || Text::IsNullOrWhiteSpace(*id)) return "falta elegir una pieza";
    const NativeArticle* article = nullptr;
    const auto offer = offers.find(*id);
    if (offer != offers.end()) {
        article = offer->second;
    } else if (articles) {
        // This search only serves to give a more exact reason: a piece found here but not among
        // the offers is still refused by the last test at the latest.
        for (const NativeArticle& candidate : *articles) {
            if (candidate.Id == *id) {
                article = &candidate;
                break;
            }
        }
    }
    if (!article) return "falta una pieza publicable del catálogo";
    if (ArticleKinds::Row(article->Kind) != slot) return "la pieza pertenece a otra categoría";
    if (article->Acquisition != acquisition)
        return acquisition == "money" ? "requiere un precio en USD" : "requiere un precio en espyras";
    if (article->Status != "ready") return "la pieza está en borrador";
    if (std::optional<std::string> message = CatalogCommerce::Issue(article->Id.value_or(""), article->Kind.value_or(""),
                                                                    article->Acquisition, article->Price,
                                                                    article->Commerce, true))
        return message;
    if (acquisition == "spyres" && article->Price <= 0) return "el precio en espyras debe ser mayor que cero";
    // Reached by a piece that passes the tests above but was kept out of the offers, for example
    // because its thumbnail is missing.
    if (offer == offers.end()) return "la pieza tiene problemas de contenido pendientes";
    return std::nullopt;
}

std::int32_t CatalogReadiness::AccessoryAmount(const NativeArticle& article)
{
    // Money prices come from the commerce record, with 0 when there is none; other articles use
    // their plain price.
    if (article.Acquisition == "money") return article.Commerce ? article.Commerce->Amount : 0;
    return article.Price;
}

std::vector<CatalogReadiness::Issue> CatalogReadiness::Details(std::span<const LocalVehicle> vehicles,
                                                               std::span<const NativeArticle> articles,
                                                               std::optional<std::string_view> id)
{
    // Holding the pointer for the whole call keeps this catalog alive even if another thread loads
    // a newer one meanwhile.
    const std::shared_ptr<const GarageCatalog> shipped = ShippedCatalog();
    const ArticleList all = Pointers(articles);

    // Without an id everything is tested. With one, the other items raise no issues but still
    // count when links and equipment are looked up.
    const auto tested = [&](std::string_view itemId) { return !id || itemId == *id; };
    Offers offers;
    // Offers are needed only when a tested car has a purchase model. Other calls skip the work,
    // and with it the error for repeated offers.
    if (std::any_of(vehicles.begin(), vehicles.end(),
                    [&](const LocalVehicle& vehicle) { return tested(vehicle.Id) && vehicle.PurchaseModel; }))
        offers = AccessoryOffers(articles);

    // Slot 0 is looked up among the cars and the other slots among articles of the same row; the
    // shipped garage counts in both cases.
    const Availability available = [&](int slot, std::string_view itemId) {
        if (slot == 0)
            return std::any_of(vehicles.begin(), vehicles.end(), [&](const LocalVehicle& v) { return v.Id == itemId; }) ||
                   shipped->Contains(0, itemId);
        return std::any_of(all.begin(), all.end(),
                           [&](const NativeArticle* a) { return ArticleKinds::Row(a->Kind) == slot && a->Id == itemId; }) ||
               shipped->Contains(slot, itemId);
    };

    std::vector<Issue> issues;
    for (const LocalVehicle& vehicle : vehicles) {
        if (!tested(vehicle.Id)) continue;
        const std::string& name = vehicle.Name;
        PriceAndCommerce(issues, vehicle.Id, name, "vehicle", vehicle.Acquisition, vehicle.Price, vehicle.Commerce,
                         vehicle.Migration.get());
        const std::optional<GarageSelection>& reference = vehicle.Calibration.Reference;
        if (!vehicle.PurchaseModel) {
            if (!reference) {
                issues.push_back({vehicle.Id, name + ": falta equipamiento de fábrica", "equipment", 0});
                // Ends the checks of this car, so its thumbnail and migrated equipment are not
                // reported together with this issue.
                continue;
            }
            // Slots 1 to 7 are the pieces; slot 0 is the car itself.
            for (int slot = 1; slot < 8; ++slot)
                if (!available(slot, reference->At(slot)))
                    issues.push_back({vehicle.Id, name + ": falta publicar una pieza válida de " + std::string(SlotLabels[slot]),
                                      "equipment", 0});
        } else {
            if (*vehicle.PurchaseModel != LocalVehicle::BodyOptionsModel || !SaleCurrency(vehicle.Acquisition))
                issues.push_back({vehicle.Id, name + ": la carrocería requiere venta explícita en USD o espyras", "commerce", 0});
            for (int slot = 1; slot < 8; ++slot) {
                // Without a reference, each of the seven slots gets its own issue for a piece not
                // chosen, where the branch above reports a single one. These issues carry the slot
                // number, while the others in this function use 0.
                const std::optional<std::string_view> chosen =
                    reference ? std::optional<std::string_view>(reference->At(slot)) : std::nullopt;
                if (const std::optional<std::string> message =
                        AccessoryIssue(vehicle.Acquisition, slot, chosen, offers, articles))
                    issues.push_back({vehicle.Id, name + " · " + std::string(SlotLabels[slot]) + ": " + *message + ".",
                                      "equipment", slot});
            }
        }
        if (EquipmentPending(vehicle))
            issues.push_back({vehicle.Id, name + ": revisar equipamiento asignado durante la migración", "equipment-review", 0});
        if (!vehicle.Thumbnail) issues.push_back({vehicle.Id, name + ": falta miniatura", "thumbnail", 0});
    }
    for (const NativeArticle& article : articles) {
        if (!tested(article.Id.value_or(""))) continue;
        // Gets the full list whatever the status, so a sound link to a draft resolves here
        // although it would not in AccessoryOffers.
        std::vector<Issue> own = IssuesOf(article, all, available);
        issues.insert(issues.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    }
    return issues;
}

std::vector<std::string> CatalogReadiness::Issues(std::span<const LocalVehicle> vehicles,
                                                  std::span<const NativeArticle> articles)
{
    std::vector<std::string> messages;
    // Messages keep the order of Details: cars first, then articles.
    for (const Issue& issue : Details(vehicles, articles)) messages.push_back(issue.Message);
    return messages;
}

} // namespace kitmoor
