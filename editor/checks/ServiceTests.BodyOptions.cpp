/*
 * Runs one paid car and its seven accessories through a scripted editing session against a backend
 * created for the run. Edits pass from a workspace to the local catalog, then to a shared draft,
 * then to a prepared manifest, which is checked and also damaged on purpose to see validation
 * refuse it. The steps share the car, the accessory ids, one kept calibration and the last
 * manifest. Each step starts from what the earlier ones left in memory, on disk and in the
 * backend, so their order is part of the test.
 */
#include "editor/checks/ServiceTests.h"

#include "editor/article/ArticleWorkspace.h"
#include "editor/article/GlbImporter.h"
#include "editor/checks/ParticleModelTests.h"
#include "editor/checks/ServiceTests.Shared.h"
#include "editor/checks/SuiteFolder.h"
#include "editor/checks/SuiteRun.h"
#include "editor/vehicle/EditorWorkspace.h"
#include "shared/catalog/CanonicalJson.h"
#include "shared/catalog/CatalogCommerce.h"
#include "shared/catalog/CatalogReadiness.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "shared/cloud/NativeCatalogSync.h"
#include "shared/cloud/NativeDraftSync.h"
#include "support/JsonWriter.h"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

using namespace service_checks;

void Check(bool condition, std::string_view label) { ServiceTests::Check(condition, label); }

constexpr std::string_view PassLine =
    "BODY_OPTIONS_PASS: spyres/USD offers, seven slot filters, rounding, incompatible changes and deletion, stable "
    "refs, kit conversion/undo, shared drafts, full and individual release reviews.";

constexpr int WheelSlot = 1;
constexpr int CannonSlot = 2;
// Slot numbers are both the keys of slots_ and direct indexes into CatalogReadiness::SlotKinds, so
// the loop starts at 1 and leaves index 0 out.
constexpr int FirstSlot = 1;
constexpr int LastSlot = 7;

bool SameJson(const JsonNode* a, const JsonNode* b) { return CanonicalJson::Text(a) == CanonicalJson::Text(b); }

// Returns a reference into the manifest itself, so a Set on the result changes that manifest. A
// list that is absent, not an array, empty or headed by null throws InvalidDataError.
JsonNode& FirstOf(JsonNode& manifest, std::string_view list)
{
    JsonNode* items = manifest.Get(list);
    if (!items || !items->IsArray() || items->Items().empty() || !items->Items().front())
        throw InvalidDataError("Manifiesto sin " + std::string(list));
    return *items->Items().front();
}

class Suite {
public:
    // The catalog folder lies inside the folder cars_ works in, so articles_, the draft calls and
    // the car editor all meet on the same files.
    explicit Suite(const std::filesystem::path& root)
        : root_(root), catalog_(root / "original" / EditorWorkspace::CatalogFolder), cars_(root / "original", true),
          backend_(root / "cache", false, TransferPassword), client_(*backend_.Client)
    {
    }
    // The body runs before the members are destroyed, so the client is disposed while backend_
    // still owns it. Copying is ruled out because a copy would dispose it a second time.
    ~Suite() { client_.Dispose(); }
    Suite(const Suite&) = delete;
    Suite& operator=(const Suite&) = delete;

    void Run()
    {
        // Spyres fills kept_, which the later steps compare with; Dollars publishes the manifest
        // that SingleReview is judged against; LegacyKit counts on the two bad slots left by
        // SingleReview and Deletion.
        Setup();
        Spyres();
        Incompatible();
        Dollars();
        SingleReview();
        Deletion();
        LegacyKit();
        // Read last so that the log covers the requests of all the steps. The match is on the end
        // of the path, whatever comes before the call's name.
        const std::vector<std::string> log = backend_.Service->Requests.Snapshot();
        Check(std::none_of(log.begin(), log.end(),
                           [](const std::string& path) { return path.ends_with("vs_native_publish"); }),
              "unexpected publication call");
    }

private:
    // The car as the workspace holds it, with the calibration of its open document.
    LocalVehicle Car() const
    {
        const LocalVehicle* car = cars_.Catalog().LocalVehicleOf(carId_);
        if (!car) throw InvalidOperationError("Auto desconocido: " + carId_);
        LocalVehicle copy = *car;
        // Taking the calibration from the open document lets BadSlots see equipment picks that
        // have not been saved yet.
        copy.Calibration = cars_.Document().Current();
        return copy;
    }

    // Counts the equipment issues of this car alone. Articles are read through the catalog folder,
    // not from articles_, so an accessory edit counts once it is saved. The checks expect 7 with
    // no slot filled and 0 with all of them valid.
    int BadSlots() const
    {
        const std::array<LocalVehicle, 1> vehicles{Car()};
        const std::vector<NativeArticle> articles = service_checks::Articles(catalog_);
        const std::vector<CatalogReadiness::Issue> issues = CatalogReadiness::Details(vehicles, articles, carId_);
        return static_cast<int>(std::count_if(issues.begin(), issues.end(),
                                              [](const CatalogReadiness::Issue& i) { return i.Code == "equipment"; }));
    }

    // The last prepared manifest, changed, must fail the full validation as invalid data.
    void RejectManifest(const std::function<void(JsonNode&)>& change) const
    {
        // Damaging a clone keeps last_ intact, so each rejection starts from the same valid
        // manifest.
        const JsonPtr copy = last_->Clone();
        // Kept outside the try: an InvalidDataError from FirstOf about a missing list must not
        // pass for the rejection being tested.
        change(*copy);
        try {
            NativeCatalogSync::Validate(*copy, client_.Settings(), true);
        } catch (const InvalidDataError&) {
            return;
        }
        throw IoError("Invalid full manifest accepted");
    }

    // Throws when there is no selection at all, so a lost reference is not mistaken for one with
    // wrong ids.
    const GarageSelection& Reference() const
    {
        const std::optional<GarageSelection>& reference = cars_.Document().Current().Reference;
        if (!reference) throw InvalidOperationError("El auto no tiene selección de referencia");
        return *reference;
    }

    // The convert flag matters for a car without a purchase model: LegacyKit expects false to
    // leave it without one and true to give it BodyOptionsModel.
    void Metadata(const std::string& name, std::optional<std::string> status, std::optional<std::int32_t> price,
                  std::optional<std::string> acquisition, std::optional<CatalogCommerce> money, bool convert)
    {
        cars_.Metadata(name, "", std::nullopt, std::move(status), price, std::move(acquisition), std::move(money),
                       convert);
    }

    // Also replaces last_, the manifest that RejectManifest damages. SingleReview passes one
    // article id, the other callers none.
    NativePublication Prepare(const std::optional<std::string>& id = std::nullopt)
    {
        NativePublication publication = NativeDraftSync::PrepareShared(client_, catalog_, id);
        last_ = publication.Manifest;
        return publication;
    }

    // Opens the slot's accessory, applies the change, saves it locally and as a shared draft.
    void Accessory(int slot, const ArticleWorkspace::Change& change)
    {
        articles_.Open(slots_.at(slot));
        articles_.Edit(change, true);
        articles_.Save(articles_.Compile(true), ParticleModelTests::Png());
        // This call gets just the folder and the id, so the local save has to come first or the
        // draft would carry the previous content.
        NativeDraftSync::SaveOne(client_, catalog_, slots_.at(slot));
    }

    void Setup()
    {
        const std::filesystem::path model = ParticleModelTests::Fixture(root_, 1, false);
        carId_ = cars_.Import(model, GlbImporter::Read);
        // Makes one ready accessory per slot at 101 spyres, saves it, shares it and records its id
        // under the slot number.
        for (int slot = FirstSlot; slot <= LastSlot; ++slot) {
            articles_.Create(CatalogReadiness::SlotKinds[static_cast<std::size_t>(slot)]);
            articles_.Edit(
                [](NativeArticle& article) {
                    article.Status = "ready";
                    article.Acquisition = "spyres";
                    article.Price = 101;
                },
                true);
            articles_.Save(articles_.Compile(true), ParticleModelTests::Png());
            slots_[slot] = *articles_.Current()->Id;
            NativeDraftSync::SaveOne(client_, catalog_, slots_[slot]);
        }
    }

    void Spyres()
    {
        // cars_ was built before articles_ wrote the accessories, so its catalog has to be
        // refreshed before equipment can refer to them.
        cars_.RefreshCatalog();
        Metadata("Carrocería", "ready", 999, "spyres", std::nullopt, false);
        // A newly paid body gets the body options model without asking for conversion, and all
        // seven slots are reported because none has been chosen yet.
        Check(Car().PurchaseModel == LocalVehicle::BodyOptionsModel && BadSlots() == 7, "new paid body or base-only refs");
        for (const auto& [slot, id] : slots_) cars_.SetEquipment(slot, id);
        // This calibration, with all seven ids in place, is the baseline that later steps must
        // preserve or return to.
        kept_ = cars_.Document().Current();
        Check(BadSlots() == 0 && cars_.Save(ParticleModelTests::Png()), "seven explicit spyres offers");

        NativeDraftSync::SaveOne(client_, catalog_, carId_);
        const NativePublication publication = Prepare();
        const JsonPtr manifest = last_->Clone();
        JsonNode& vehicle = FirstOf(*manifest, "vehicles");
        const JsonNode* purchase = vehicle.Get("purchaseModel");
        const JsonNode* price = vehicle.Get("price");
        Check(publication.Issues.empty() && purchase && purchase->IsString() &&
                  purchase->GetString() == LocalVehicle::BodyOptionsModel && price && price->GetDouble() == 999,
              "full spyres export");
        // The release must carry the calibration unchanged and must not carry defaultBodyOffer.
        const JsonPtr calibration = kept_.Json();
        Check(vehicle.Get("defaultBodyOffer") == nullptr && SameJson(vehicle.Get("calibration"), calibration.get()),
              "private state or changed calibration in release");
        // The untouched manifest has to pass first; otherwise the rejections below would prove
        // nothing about the single change each one makes.
        NativeCatalogSync::Validate(*last_, client_.Settings(), true);

        const std::filesystem::path download = root_ / "download";
        // Downloading into a separate folder means the comparison uses what the service returned,
        // not the files just saved.
        NativeDraftSync::Refresh(client_, download, carId_, false);
        const LocalVehicle downloaded = Single(LocalCatalogStore(download).Load(false));
        Check(downloaded.PurchaseModel == LocalVehicle::BodyOptionsModel && downloaded.Calibration == kept_,
              "shared draft roundtrip");

        const std::string wheel = slots_.at(WheelSlot);
        const auto reference = [](JsonNode& manifest) -> JsonNode& {
            return *FirstOf(manifest, "vehicles").Get("calibration")->Get("reference");
        };
        // The first change names an article that does not exist, the second puts a real wheel in
        // the engine slot, so both existence and kind are tested.
        RejectManifest([&](JsonNode& m) { reference(m).Set("engine", "article-deleted"); });
        RejectManifest([&](JsonNode& m) { reference(m).Set("engine", wheel); });
        RejectManifest([](JsonNode& m) { FirstOf(m, "vehicles").Set("price", std::int32_t{0}); });
        RejectManifest([](JsonNode& m) { FirstOf(m, "articles").Set("acquisition", "auto"); });
        RejectManifest([](JsonNode& m) { FirstOf(m, "articles").Set("status", "draft"); });
        RejectManifest([](JsonNode& m) { FirstOf(m, "articles").Set("price", std::int32_t{0}); });
        // Rebuilds the list from index 1, dropping the first article while the car's references
        // stay as they were. Items are cloned because the old array still owns them.
        RejectManifest([](JsonNode& m) {
            JsonNode& articles = *m.Get("articles");
            JsonPtr rest = JsonNode::Array();
            for (std::size_t i = 1; i < articles.Items().size(); ++i) rest->Push(articles.Items()[i]->Clone());
            m.Set("articles", std::move(rest));
        });
    }

    void Incompatible()
    {
        VehicleCalibration changed = kept_;
        // Only the cannon slot gets an unknown id; the other six keep their valid ones.
        changed.Reference = kept_.Reference.value_or(GarageSelection{}).With(CannonSlot, "article-removed");
        CalibrationDocument& document = cars_.Document();
        document.ReplaceState(changed, document.MetadataState());
        // A reference that cannot be resolved must not block saving a draft.
        Check(cars_.Save(ParticleModelTests::Png()), "save incompatible draft");

        cars_.ReopenAuthoring({carId_});
        // Choosing the wheel again and reviewing must leave the cannon's bad id visible, not swap
        // in another part, so exactly one issue remains.
        cars_.SetEquipment(WheelSlot, slots_.at(WheelSlot));
        cars_.ReviewEquipment();
        Check(Reference().At(CannonSlot) == "article-removed" && BadSlots() == 1,
              "repair silently filled another missing slot");
    }

    void Dollars()
    {
        // Restores the cannon's real id, which makes the selection equal to kept_ again.
        cars_.SetEquipment(CannonSlot, slots_.at(CannonSlot));
        Metadata("USD", "ready", std::nullopt, "money", CatalogCommerce(carId_, 499, "USD"), false);
        // The body now costs USD while the seven accessories still cost spyres, so every slot is
        // reported although no id has changed.
        Check(BadSlots() == 7 && Reference() == kept_.Reference, "currency change replaced refs");
        // For money the spyres price is 0 and the amount sits in Commerce, here 199 cents, with
        // the accessory's own id as product id.
        for (const auto& [slot, id] : slots_)
            Accessory(slot, [id](NativeArticle& article) {
                article.Acquisition = "money";
                article.Price = 0;
                article.Commerce = CatalogCommerce(id, 199, "USD");
            });
        Check(BadSlots() == 0 && cars_.Save(ParticleModelTests::Png()), "USD accessories");

        NativeDraftSync::SaveOne(client_, catalog_, carId_);
        const NativePublication publication = Prepare();
        const JsonPtr manifest = last_->Clone();
        JsonNode& vehicle = FirstOf(*manifest, "vehicles");
        const JsonNode* price = vehicle.Get("price");
        Check(publication.Issues.empty() && price && price->GetDouble() == 0 &&
                  CatalogCommerce::Parse(vehicle.Get("commerce")) == CatalogCommerce(carId_, 499, "USD"),
              "USD export");
        // Each change breaks one money rule: a spyres price next to a USD one, a currency other
        // than USD, and a product id that is not the article's own.
        RejectManifest([](JsonNode& m) { FirstOf(m, "articles").Set("price", std::int32_t{1}); });
        RejectManifest([](JsonNode& m) { FirstOf(m, "articles").Get("commerce")->Get("basePrice")->Set("currency", "EUR"); });
        RejectManifest([](JsonNode& m) { FirstOf(m, "articles").Get("commerce")->Set("productId", "article-not-this-one"); });
        NativeCatalogSync::Validate(*last_, client_.Settings(), true);
        // Puts a release with the USD body and its wheel in place for SingleReview to be checked
        // against.
        backend_.Service->PublishedManifest = last_->Clone();
    }

    void SingleReview()
    {
        // The wheel returns to spyres while the body that uses it stays in USD. Commerce is
        // cleared because a spyres item must not carry one.
        Accessory(WheelSlot, [](NativeArticle& article) {
            article.Acquisition = "spyres";
            article.Price = 50;
            article.Commerce.reset();
        });
        const NativePublication publication = Prepare(slots_.at(WheelSlot));
        // Although only the wheel is prepared, the review has to name the car, since the wheel no
        // longer matches its currency.
        Check(std::any_of(publication.ReviewIssues.begin(), publication.ReviewIssues.end(),
                          [&](const CatalogReadiness::Issue& issue) {
                              return issue.Id == carId_ && Contains(issue.Message, "RUEDAS");
                          }),
              "publishing just the wheel missed existing body");
    }

    void Deletion()
    {
        articles_.Store().Delete(slots_.at(CannonSlot));
        // The two issues are the wheel, still in spyres since SingleReview, and the deleted
        // cannon. The car keeps the cannon's id instead of dropping it.
        Check(BadSlots() == 2 && Reference() == kept_.Reference, "deleted part lost original id or issue");
    }

    void LegacyKit()
    {
        const JsonPtr document = Car().Json();
        // Removing both keys and parsing the result gives a car as stored before body options,
        // with its calibration untouched.
        document->Remove("purchaseModel");
        document->Remove("defaultBodyOffer");
        const LocalVehicle legacy = LocalVehicle::Parse(JsonWriter::Compact(document.get()));
        Check(NativeCatalogSync::PublicDocument(*legacy.Json())->Get("purchaseModel") == nullptr,
              "legacy export auto-converted kit");

        // The workspace is reopened after the draft is written so that it edits the legacy car and
        // not the one it held before.
        cars_.LocalStore().Draft(legacy);
        cars_.ReopenAuthoring({carId_});
        const CatalogCommerce kit(carId_, 699, "USD");
        Metadata("Kit", std::nullopt, std::nullopt, "money", kit, false);
        Check(!Car().PurchaseModel, "editing legacy kit auto-converted it");
        Metadata("Convertido", std::nullopt, std::nullopt, "money", kit, true);
        // The same two bad slots as after Deletion must remain: conversion changes the purchase
        // model, not the equipment.
        Check(Car().PurchaseModel == LocalVehicle::BodyOptionsModel && BadSlots() == 2 && Car().Calibration == kept_,
              "conversion lost identity, references or calibration");
        cars_.Undo(false);
        Check(!Car().PurchaseModel, "undo conversion");
        cars_.Undo(true);

        // Starter and free cars are not bought, so the key has to be absent from their JSON, not
        // merely empty.
        Metadata("Inicial", std::nullopt, std::nullopt, "starter", std::nullopt, false);
        Check(Car().Json()->Get("purchaseModel") == nullptr, "starter acquired purchase model");
        Metadata("Gratis", std::nullopt, std::nullopt, "free", std::nullopt, false);
        Check(Car().Json()->Get("purchaseModel") == nullptr, "free acquired purchase model");
    }

    std::filesystem::path root_;
    std::filesystem::path catalog_;
    EditorWorkspace cars_;
    Backend backend_;
    // Refers to the client owned by backend_, so backend_ must stay declared before it.
    NativeServiceClient& client_;
    // Built from catalog_, which therefore has to be declared earlier.
    ArticleWorkspace articles_{catalog_};
    std::string carId_;
    std::map<int, std::string> slots_;
    VehicleCalibration kept_;
    // Held as const because it is the reference copy; a test that wants to change it clones it
    // first.
    std::shared_ptr<const JsonNode> last_;
};

} // namespace

int ServiceTests::BodyOptions()
{
    return SuiteRun::Catching([] {
        const SuiteFolder root("vs-body-options-");
        // The suite is a temporary, so it is destroyed, client included, at the end of this
        // statement, before the folder object goes. The pass line is reached only if Run returns
        // without throwing.
        Suite(root.Path()).Run();
        SuiteRun::Pass(PassLine);
        return 0;
    });
}

} // namespace kitmoor
