/*
 * Checks that USD prices keep their exact cents and their owner on the way through the editor, the
 * local catalog and the draft service. Text parsing and money rules are tested first without a
 * backend; then each accessory kind and finally a car go through pricing, sharing, download,
 * export, duplication, undo and conflict recovery. A price lives in a commerce record that names
 * its item, so a copy with a new id must also get a new product id. The items share one backend
 * and the folders under one root, so articles are looked up by id. The run ends by checking that
 * nothing was published.
 */
#include "editor/checks/ServiceTests.h"

#include "editor/article/ArticleWorkspace.h"
#include "editor/checks/ParticleModelTests.h"
#include "editor/checks/ReadinessTests.h"
#include "editor/checks/ServiceTests.Shared.h"
#include "editor/checks/SuiteFolder.h"
#include "editor/checks/SuiteRun.h"
#include "editor/vehicle/EditorCommerce.h"
#include "editor/vehicle/EditorWorkspace.h"
#include "shared/catalog/CatalogCommerce.h"
#include "shared/catalog/CatalogReadiness.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "shared/cloud/NativeCatalogSync.h"
#include "shared/cloud/NativeDraftSync.h"
#include "support/Culture.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "support/Sha256.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

using namespace service_checks;

void Check(bool condition, std::string_view label) { ServiceTests::Check(condition, label); }

// Two checkers are needed because bad money data is refused with InvalidDataError, while preparing
// an incomplete draft is refused with IoError.
constexpr SuiteReject<IoError, InvalidDataError> Reject{"Invalid money data accepted"};
constexpr SuiteReject<IoError, IoError> RefusedExport{"incomplete draft export accepted"};

constexpr std::string_view PassLine =
    "EDITOR_COMMERCE_PASS: exact USD cents in both cultures, invalid input rejection, seven accessories and cars, "
    "draft/readiness, save/load/export/synthetic sync, duplicate/conflict identity, undo and legacy compatibility. "
    "No release published.";

// The same id is written into the JSON text in MoneyRules, so the two have to change together.
constexpr std::string_view TestId = "article-test";
// Sound and pack are left out because they cannot be sold for money, which MoneyRules checks.
constexpr std::array<std::string_view, 7> MoneyKinds = {"wheel", "cannon", "projectile", "tombstone",
                                                        "nitro", "explosion", "engine"};

// The 499 cents match the text 4,99 typed in Articles, so the parsed price can be compared
// directly with this value.
CatalogCommerce Usd(std::string id) { return CatalogCommerce(std::move(id), 499, "USD"); }

// The culture the price entry runs under, named through LC_ALL as Culture::Current reads it; the
// previous setting comes back however the scope ends.
class CultureSetting {
public:
    explicit CultureSetting(const char* name)
    {
        // The text is copied because the pointer from getenv may stop being valid once setenv
        // changes the variable.
        if (const char* old = std::getenv("LC_ALL")) old_ = old;
        setenv("LC_ALL", name, 1);
    }
    ~CultureSetting()
    {
        // A variable that was not set before is removed again, since an empty value is not the
        // same as none.
        if (old_) setenv("LC_ALL", old_->c_str(), 1);
        else unsetenv("LC_ALL");
    }
    CultureSetting(const CultureSetting&) = delete;
    CultureSetting& operator=(const CultureSetting&) = delete;

private:
    std::optional<std::string> old_;
};

void PriceTexts()
{
    struct Accepted {
        std::string_view Text;
        std::int32_t Cents;
    };
    for (const char* culture : {"es-AR", "en-US"}) {
        const CultureSetting setting(culture);
        // If the setting did not take effect, both passes would test one culture and the loop
        // would prove nothing.
        Check(Culture::Current().Name == culture, std::string("culture not applied: ") + culture);
        // Comma and point are both decimal marks in either culture. A single decimal counts as
        // tenths, so 4.9 gives 490 cents, and 10000.00 gives the highest accepted amount, 1000000.
        for (const Accepted& accepted : {Accepted{"4,99", 499}, Accepted{"4.99", 499}, Accepted{"5", 500},
                                         Accepted{"0,01", 1}, Accepted{"10000.00", 1000000}, Accepted{"4.9", 490}}) {
            const std::optional<CatalogCommerce> price = EditorCommerce::ParsePrice(TestId, "wheel", accepted.Text);
            Check(price && price->Amount == accepted.Cents, "decimal parsing: " + std::string(accepted.Text));
        }
        // 4,990 is refused and not read as thousands or cut to 4,99; grouping, signs, exponents
        // and bare points are refused too. 10000.01 is one cent over the limit, and the long
        // number must not overflow into a valid one.
        for (std::string_view text : {"0", "-1", "4.999", "4,990", "1,000.00", "1.000,00", "1e2", "+1", "1 000", ".99",
                                      "1.", "10000.01", "9999999999999999999999999999999999999999"})
            Reject([&] { EditorCommerce::ParsePrice(TestId, "wheel", text); });
        // Blank text means no price yet and is not an error, which is what lets an unfinished
        // draft be kept.
        Check(!EditorCommerce::ParsePrice(TestId, "wheel", ""), "blank price not draftable");
    }
}

void MoneyRules()
{
    for (std::string_view category : {"sound", "pack"}) {
        const std::vector<std::string_view> modes = EditorCommerce::Modes(category);
        Check(std::find(modes.begin(), modes.end(), "money") == modes.end(), "unsupported category offered money");
    }

    struct Case {
        std::string_view Category;
        std::string_view Acquisition;
        std::int32_t Price;
        CatalogCommerce Commerce;
    };
    const CatalogCommerce reference = Usd(std::string(TestId));
    // Each case starts from a fresh copy of the valid record, so only the changed field can cause
    // the refusal.
    const auto with = [&](auto change) {
        CatalogCommerce commerce = reference;
        change(commerce);
        return commerce;
    };
    // The first four cases break the record itself, with 1000001 just above the limit. The others
    // keep a valid record but pair it with a spyres price, with spyres acquisition or with a
    // category that cannot be sold for money.
    const std::vector<Case> cases = {
        {"wheel", "money", 0, with([](CatalogCommerce& c) { c.ProductId = "article-other"; })},
        {"wheel", "money", 0, with([](CatalogCommerce& c) { c.Currency = "ARS"; })},
        {"wheel", "money", 0, with([](CatalogCommerce& c) { c.Amount = 0; })},
        {"wheel", "money", 0, with([](CatalogCommerce& c) { c.Amount = 1000001; })},
        {"wheel", "money", 100, reference},
        {"wheel", "spyres", 0, reference},
        {"sound", "money", 0, reference},
        {"pack", "money", 0, reference},
    };
    for (const Case& rule : cases)
        Reject([&] {
            // Issue returns its finding instead of throwing, so the finding is turned into the
            // exception Reject waits for. No finding means no exception, and the case fails.
            if (const std::optional<std::string> issue =
                    CatalogCommerce::Issue(TestId, rule.Category, rule.Acquisition, rule.Price, rule.Commerce, false))
                throw InvalidDataError(*issue);
        });

    // The amount must be a JSON integer: 499.0 is refused although its value is whole, as are a
    // quoted number and null.
    for (const char* amount : {"499.0", "\"499\"", "null"}) {
        const JsonPtr document = JsonReader::Parse(
            std::string(R"({"schema":"vokra-spyre-commerce@1","productId":"article-test","basePrice":{"currency":"USD","amount":)") +
            amount + "}}");
        Reject([&] { CatalogCommerce::Parse(document.get()); });
    }
}

// A copy with every object's members in ordinal name order.
JsonPtr Sorted(const JsonNode* node)
{
    // A null value stays null, so the member is still present in the sorted copy.
    if (!node) return JsonPtr();
    if (node->IsObject()) {
        std::vector<const JsonMember*> members;
        for (const JsonMember& member : node->Members()) members.push_back(&member);
        // Only pointers are sorted; the members of the source object stay where they are.
        std::sort(members.begin(), members.end(),
                  [](const JsonMember* a, const JsonMember* b) { return a->Name < b->Name; });
        JsonPtr sorted = JsonNode::Object();
        for (const JsonMember* member : members) sorted->Set(member->Name, Sorted(member->Value.get()));
        return sorted;
    }
    // Item order carries meaning in an array, so it is kept and only objects inside the items are
    // reordered.
    if (node->IsArray()) {
        JsonPtr sorted = JsonNode::Array();
        for (const JsonPtr& item : node->Items()) sorted->Push(Sorted(item.get()));
        return sorted;
    }
    return node->Clone();
}

// The hash depends on member order. Hashing a Sorted copy gives one result for any order, while
// hashing the document directly ties it to the order as written.
std::string Sha(const JsonNode* node) { return Sha256::Hash(JsonWriter::Compact(node)); }

// Rewrites the item's entry of the folder's sync state.
template <class Change>
void RewriteEntry(const std::filesystem::path& folder, const Guid& instance, const std::string& id, Change&& change)
{
    const std::filesystem::path path = NativeDraftSync::StatePath(instance, folder);
    const JsonPtr state = JsonReader::Parse(Files::ReadAllText(path));
    JsonNode* entry = state->Get(id);
    if (!entry || !entry->IsObject()) throw InvalidDataError("Sin estado de sincronización: " + id);
    change(*entry);
    Files::WriteAllText(path, JsonWriter::Compact(state.get()));
}

// An empty id matches the first entry, which Cars uses for its single exported car. The result
// points into the publication's manifest, so the publication must outlive it.
const JsonNode& ManifestEntry(const NativePublication& publication, std::string_view list, const std::string& id)
{
    const JsonNode* items = publication.Manifest ? publication.Manifest->Get(list) : nullptr;
    if (items && items->IsArray())
        for (const JsonPtr& item : items->Items()) {
            const JsonNode* itemId = item ? item->Get("id") : nullptr;
            if (id.empty() || (itemId && itemId->IsString() && itemId->GetString() == id)) return *item;
        }
    throw InvalidDataError("Sin entrada en el manifiesto: " + id);
}

bool HasCode(const std::vector<CatalogReadiness::Issue>& issues, std::string_view code)
{
    return std::any_of(issues.begin(), issues.end(), [&](const CatalogReadiness::Issue& i) { return i.Code == code; });
}

// Takes one article of the given kind from a spyres price to a USD price and through sharing and
// recovery. Calls for different kinds write to the same two folders, so results are picked out by
// id.
void Articles(const std::filesystem::path& root, const Backend& backend, std::string_view kind)
{
    const std::span<const std::uint8_t> png = ParticleModelTests::Png();
    NativeServiceClient& client = *backend.Client;
    const std::filesystem::path articles = root / "articles";
    const std::filesystem::path copy = root / "copy";
    const std::string label(kind);

    ArticleWorkspace workspace(articles);
    workspace.Create(kind);
    // Copied out because the workspace later moves on to a duplicate and has to be brought back to
    // this article.
    const std::string id = *workspace.Current()->Id;
    workspace.Edit(
        [](NativeArticle& article) {
            article.Acquisition = "spyres";
            article.Price = 450;
            article.Status = "ready";
        },
        true);
    const auto save = [&] { workspace.Save(workspace.Compile(true), png); };
    save();

    const JsonPtr current = workspace.Current()->Json();
    const JsonPtr legacy = current->Clone();
    // Stands for an article written before commerce existed. It must keep its 450 spyres, and the
    // missing key must not count as a difference from the current form.
    legacy->Remove("commerce");
    const NativeArticle read = NativeArticle::Parse(JsonWriter::Compact(legacy.get()));
    Check(read.Price == 450 && !read.Commerce && read.Acquisition == "spyres", "legacy price changed");
    Check(NativeCatalogSync::SamePublished(*current, *legacy), "optional commerce made legacy article look changed");

    // Creates the sync entry that both rewrites below depend on.
    NativeDraftSync::SaveOne(client, articles, id);
    RewriteEntry(articles, backend.Instance, id, [&](JsonNode& entry) {
        const JsonPtr unversioned = legacy->Clone();
        unversioned->Remove("version");
        // First old form of acknowledgement: a hash over sorted members, without version and
        // without commerce. The article must still count as synced.
        entry.Set("contentHash", Sha(Sorted(unversioned.get()).get()));
    });
    Check(Synced(articles, backend.Instance, id), "new optional field invalidated legacy canonical acknowledgement");
    RewriteEntry(articles, backend.Instance, id, [&](JsonNode& entry) {
        entry.Remove("contentHash");
        // Second old form: no content hash, only a hash of the text in its original member order.
        entry.Set("localHash", Sha(legacy.get()));
    });
    Check(Synced(articles, backend.Instance, id), "new optional field invalidated legacy raw acknowledgement");
    // With the old acknowledgement still in the state file, a download must not take the article
    // for a local change and skip it.
    Check(NativeDraftSync::Download(client, articles).Skipped == 0, "legacy download reported a false conflict");

    // Switching to money must not turn 450 spyres into dollars: the price goes to 0, no commerce
    // is made up, and the article falls back to draft.
    workspace.Edit([](NativeArticle& article) { EditorCommerce::ChangeMode(article, "money"); }, true);
    {
        const NativeArticle& money = *workspace.Current();
        Check(money.Price == 0 && !money.Commerce && money.Status == "draft",
              "spyres converted or incomplete money not draft");
    }
    save();
    workspace.Open(id);
    // Opened again from disk first, so readiness is judged on what was saved.
    const std::array<NativeArticle, 1> reopened{workspace.Current()->Clone()};
    Check(HasCode(CatalogReadiness::Details({}, reopened), "commerce"), "incomplete draft passed readiness");
    // Without a price the article cannot be marked ready, yet it can still be shared as a draft;
    // only the export refuses it.
    Reject([&] { workspace.Edit([](NativeArticle& article) { article.Status = "ready"; }, true); });
    NativeDraftSync::SaveOne(client, articles, id);
    RefusedExport([&] { NativeDraftSync::PrepareShared(client, articles, id); });

    workspace.Edit(
        [](NativeArticle& article) {
            EditorCommerce::SetPrice(article, "4,99");
            article.Status = "ready";
        },
        true);
    save();
    NativeDraftSync::SaveOne(client, articles, id);
    JsonNode& row = *backend.Service->Drafts.at(id);
    // Passes the stored document through ServerJson before the download, so the price also has to
    // survive that form of the text.
    row.Set("document", ReadinessTests::ServerJson(row.Get("document")));

    NativeDraftSync::Refresh(client, copy, id, false);
    const std::vector<NativeArticle> copied = ArticleStore(LocalCatalogStore(copy)).Load(false);
    // Refers into copied and serves as the expected value up to the undo check, so copied has to
    // stay alive until then.
    const NativeArticle& synced = Article(copied, id);
    Check(synced.Commerce == Usd(id) && synced.Price == 0, "sync lost money: " + label);

    const NativePublication publication = NativeDraftSync::PrepareShared(client, articles, id);
    const JsonNode& exported = ManifestEntry(publication, "articles", id);
    const JsonNode* exportedPrice = exported.Get("price");
    Check(CatalogCommerce::Parse(exported.Get("commerce")) == synced.Commerce && exportedPrice &&
              exportedPrice->GetDouble() == 0,
          "release export lost commerce: " + label);

    workspace.Duplicate();
    const NativeArticle& duplicate = *workspace.Current();
    // The amount carries over, but the product id follows the duplicate's own id, or two articles
    // would claim one product.
    Check(duplicate.Id != id && duplicate.Commerce == Usd(*duplicate.Id), "duplicate did not change product ID");
    // The duplicate is current at this point, so it is the one deleted, and the original has to be
    // opened again.
    workspace.Delete();
    workspace.Open(id);
    workspace.Edit([](NativeArticle& article) { EditorCommerce::ChangeMode(article, "free"); }, true);
    Check(!workspace.Current()->Commerce, "leaving money retained commerce");
    // The switch to free is undone without having been saved, so the comparison below still reads
    // the USD article from disk.
    workspace.Undo();
    Check(workspace.Current()->Commerce == synced.Commerce, "undo lost commerce");

    const NativeDraftConflict conflict = NativeDraftSync::Compare(client, articles, id);
    const NativeDraftSync::Recovery recovery = NativeDraftSync::RecoverCompared(client, articles, conflict, true);
    // The qualifier is required because the function being defined here has the same name and
    // hides the loader.
    const std::vector<NativeArticle> recovered = service_checks::Articles(articles);
    const NativeArticle& kept = Article(recovered, recovery.CopyId.value_or(""));
    // The recovered copy is a new article, so its commerce must name the copy and not the article
    // it came from.
    Check(kept.Commerce == Usd(*kept.Id), "conflict copy kept old product ID");
}

// Returns a copy that stays valid after an undo. An unknown car throws, so it cannot be confused
// with a car that has no commerce.
std::optional<CatalogCommerce> CarCommerce(const EditorWorkspace& workspace, const std::string& id)
{
    const LocalVehicle* car = workspace.Catalog().LocalVehicleOf(id);
    if (!car) throw InvalidOperationError("Auto desconocido: " + id);
    return car->Commerce;
}

void Cars(const std::filesystem::path& root, const Backend& backend)
{
    const std::span<const std::uint8_t> png = ParticleModelTests::Png();
    NativeServiceClient& client = *backend.Client;
    const std::filesystem::path cars = root / "cars";
    const std::filesystem::path catalog = cars / EditorWorkspace::CatalogFolder;
    const std::filesystem::path copy = root / "copy";

    EditorWorkspace workspace(cars, true);
    // Works on a duplicate with its own id, which the commerce of later steps must name.
    const std::string id = workspace.DuplicateVehicle();
    const auto metadata = [&](std::optional<std::string> status, std::optional<std::int32_t> price,
                              std::optional<std::string> acquisition, std::optional<CatalogCommerce> money) {
        workspace.Metadata("Auto", "", std::nullopt, std::move(status), price, std::move(acquisition), std::move(money),
                           false);
    };
    metadata("ready", 800, "spyres", std::nullopt);
    Check(workspace.Save(png), "legacy car save failed");
    {
        const JsonPtr legacy = workspace.Catalog().LocalVehicleOf(id)->Json();
        legacy->Remove("commerce");
        Check(LocalVehicle::Parse(JsonWriter::Compact(legacy.get())).Price == 800, "legacy car changed");
    }
    // A car may be saved as a money draft with no price, but readiness reports it and the ready
    // status is refused until a price is given.
    metadata("draft", std::nullopt, "money", std::nullopt);
    Check(workspace.Save(png), "incomplete money car not saved");
    const std::vector<LocalVehicle> saved = LocalCatalogStore(catalog).Load(false);
    Check(HasCode(CatalogReadiness::Details(saved, {}), "commerce"), "incomplete car passed readiness");
    Reject([&] { metadata("ready", std::nullopt, "money", std::nullopt); });
    metadata("ready", std::nullopt, "money", Usd(id));
    Check(workspace.Save(png), "money car save failed");
    // Leaving money must drop the commerce, and the undo must bring back the same amount and
    // product id. The result is saved so that another workspace can read it.
    metadata(std::nullopt, std::nullopt, "free", std::nullopt);
    Check(!CarCommerce(workspace, id), "car commerce not cleared");
    workspace.Undo();
    Check(CarCommerce(workspace, id) == Usd(id), "car undo lost commerce");
    Check(workspace.Save(png), "car undo save failed");

    {
        // A second workspace on the same folder has to get the price from disk, which the first
        // could have answered from memory.
        EditorWorkspace second(cars, true);
        second.Select(id);
        Check(CarCommerce(second, id) == Usd(id), "car reopen lost price");
        const std::string duplicate = second.DuplicateVehicle();
        Check(CarCommerce(second, duplicate) == Usd(duplicate), "car duplicate product ID wrong");
    }

    NativeDraftSync::SaveOne(client, catalog, id);
    NativeDraftSync::Refresh(client, copy, id, false);
    // The folder also holds the articles downloaded earlier, but this load returns vehicles, and
    // there must be just one.
    Check(Single(LocalCatalogStore(copy).Load(false)).Commerce == Usd(id), "car sync lost commerce");
    const NativePublication publication = NativeDraftSync::PrepareShared(client, catalog, id);
    Check(CatalogCommerce::Parse(ManifestEntry(publication, "vehicles", "").Get("commerce")) == Usd(id),
          "car export lost commerce");

    const NativeDraftConflict conflict = NativeDraftSync::Compare(client, catalog, id);
    const NativeDraftSync::Recovery recovery = NativeDraftSync::RecoverCompared(client, catalog, conflict, true);
    const std::vector<LocalVehicle> vehicles = LocalCatalogStore(catalog).Load(true);
    // Found by the id that recovery reported, because the original car is still in the catalog
    // beside its copy.
    const LocalVehicle& kept = Single(
        vehicles, [&](const LocalVehicle& vehicle) { return vehicle.Id == recovery.CopyId.value_or(""); });
    Check(kept.Commerce == Usd(kept.Id), "car conflict copy product ID wrong");
}

void Steps(const std::filesystem::path& root)
{
    PriceTexts();
    MoneyRules();

    const Backend backend(root / "cache", false, TransferPassword);
    // Disposes the client on every way out of Steps, exceptions included. It is declared after
    // backend, so it is destroyed first, while the client still exists.
    struct Ending {
        NativeServiceClient& Client;
        ~Ending() { Client.Dispose(); }
    } ending{*backend.Client};

    for (std::string_view kind : MoneyKinds) Articles(root, backend, kind);
    Cars(root, backend);

    const std::vector<std::string> log = backend.Service->Requests.Snapshot();
    // Two separate signs are checked: the service's head has not moved from 0, and no request path
    // names the publish call.
    Check(backend.Service->Head == 0 && std::none_of(log.begin(), log.end(),
                                                     [](const std::string& path) {
                                                         return path.ends_with("vs_native_publish");
                                                     }),
          "test published a money catalog");
}

} // namespace

int ServiceTests::Commerce()
{
    return SuiteRun::Catching([] {
        const SuiteFolder root("vs-editor-commerce-");
        // Steps owns its backend, so that is gone before the folder object is destroyed. A failure
        // that throws skips the pass line.
        Steps(root.Path());
        SuiteRun::Pass(PassLine);
        return 0;
    });
}

} // namespace kitmoor
