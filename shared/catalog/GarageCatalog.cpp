/*
 * Merges the shipped garage.json with the vehicles and articles of a release folder and a local
 * folder into eight entry lists, one per slot, and answers lookups and selection changes from
 * them. The constructor builds the shipped lists, keeps a copy in base_, and then runs
 * ReloadLocal, which starts again from that copy on later calls too. Vehicles are merged before
 * articles, and entries that a merged item was migrated from are dropped after the merge. The
 * entry lists serve lookups by slot, while vehicles_, articles_ and stores_ keep the full records
 * by id. Registering or reloading changes these containers and discards the cached guest set.
 */
#include "shared/catalog/GarageCatalog.h"

#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/ArticleStore.h"
#include "shared/catalog/CalibrationStore.h"
#include "shared/catalog/CatalogReadiness.h"
#include "shared/catalog/VehicleCalibration.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/Sha256.h"
#include "support/Text.h"

#include <algorithm>
#include <iostream>

namespace kitmoor {

namespace {

// Either string is accepted, and the loading code does not branch on which one was found.
constexpr std::string_view GarageSchemas[] = {"vokra-spyre-garage@2", "vokra-spyre-garage@1"};

// Gives nullopt for a null entry, a non-object, or an id that is missing or not a string, so such
// an entry never matches a searched id, not even an empty one.
std::optional<std::string> EntryId(const JsonNode* entry)
{
    if (!entry || !entry->IsObject()) return std::nullopt;
    const JsonNode* id = entry->Get("id");
    if (!id || !id->IsString()) return std::nullopt;
    return id->GetString();
}

// Slots run from 0 to 7. Category throws through this check, while Find answers a bad slot with
// null.
void CheckSlot(int slot)
{
    if (slot < 0 || slot >= 8) throw InvalidOperationError("Invalid garage slot " + std::to_string(slot) + ".");
}

// Clones the nodes instead of sharing them, so that editing an entry in one list cannot change its
// counterpart in the other.
std::vector<JsonPtr> CopyEntries(const std::vector<JsonPtr>& entries)
{
    std::vector<JsonPtr> copy;
    copy.reserve(entries.size());
    for (const JsonPtr& entry : entries) copy.push_back(JsonNode::Clone(entry.get()));
    return copy;
}

// The migration's "sourceId" when it is a string.
std::optional<std::string> SourceId(const JsonNode* migration)
{
    if (!migration || !migration->IsObject()) return std::nullopt;
    const JsonNode* source = migration->Get("sourceId");
    if (!source || !source->IsString()) return std::nullopt;
    return source->GetString();
}

// A linear scan, because the vector keeps registration order. The result points into the vector,
// so it is valid only until the vector grows or is cleared.
template <typename T>
const T* Lookup(const std::vector<std::pair<std::string, T>>& items, std::string_view id)
{
    for (const auto& [key, value] : items)
        if (key == id) return &value;
    return nullptr;
}

// Replaces the value in place when the id is known, so a repeated item keeps its position: putting
// a, b and then a again leaves the order a, b.
template <typename T>
void Put(std::vector<std::pair<std::string, T>>& items, std::string id, T value)
{
    for (auto& [key, existing] : items) {
        if (key == id) {
            existing = std::move(value);
            return;
        }
    }
    items.emplace_back(std::move(id), std::move(value));
}

std::string LocaleKey(std::string_view text) { return Text::ToLowerInvariant(text); }

} // namespace

// The steps depend on each other: audio_ must be set before InitializeExtraCategories reads it,
// base_ must be copied before anything is registered, and ReloadLocal comes last because it needs
// base_, localStore_ and RemoteDirectory.
GarageCatalog::GarageCatalog(std::optional<std::filesystem::path> garageFolder,
                             std::optional<std::filesystem::path> localRoot,
                             std::optional<std::filesystem::path> remoteDirectory)
    : folder_(garageFolder ? std::move(*garageFolder) : CatalogData::DefaultPath() / "garage")
{
    const std::vector<std::uint8_t> bytes = Files::ReadAllBytes(folder_ / "garage.json");
    // The hash covers the raw bytes that are parsed below, so even a change of whitespace in the
    // file gives another hash.
    garageHash_ = Sha256::Hash(bytes).substr(0, 16);
    const JsonPtr document =
        JsonReader::Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!document || !document->IsObject()) throw InvalidDataError("Garage document");

    const JsonNode* schema = document->Get("schema");
    if (!schema || !schema->IsString() ||
        std::find(std::begin(GarageSchemas), std::end(GarageSchemas), schema->GetString()) == std::end(GarageSchemas))
        throw InvalidDataError("Garage schema");

    // Slots 0 to 3 are read from the document. Slots 4 to 7 are derived afterwards, so their
    // category names are not looked up here.
    for (int slot = 0; slot < 4; ++slot) {
        const JsonNode* category = document->Get(Categories[slot]);
        // Refusing an empty list is what lets InitializeExtraCategories take the front of slot 0
        // without checking the size.
        if (!category || !category->IsArray() || category->Count() == 0) throw InvalidDataError("Garage inventory");
        std::set<std::optional<std::string>> ids;
        for (const JsonPtr& entry : category->Items()) ids.insert(EntryId(entry.get()));
        // Repeated ids collapse in the set: a, b, a gives 2 ids for 3 entries and is refused.
        // Entries without a string id share the nullopt key, so two of them count as a repeat as
        // well.
        if (ids.size() != category->Count()) throw InvalidDataError("Garage inventory");
        categories_[slot] = CopyEntries(category->Items());
    }
    audio_ = JsonNode::Clone(document->Get("audio"));
    if (const JsonMember* release = document->Find("release")) release_ = JsonNode::Clone(release->Value.get());

    InitializeExtraCategories();
    // Taken while the lists hold nothing but shipped entries. Reloads restore from here, so a
    // merged item must never be written into base_.
    for (int slot = 0; slot < 8; ++slot) base_[slot] = CopyEntries(categories_[slot]);

    if (localRoot) localStore_.emplace(std::move(*localRoot));
    RemoteDirectory = std::move(remoteDirectory);
    ReloadLocal();
}

// Fills slots 4 to 6 with one entry each from the effects of the first shipped vehicle, and slot 7
// with one engine built from the audio section. A missing effect throws, whereas missing audio
// data just leaves the engine's id or design null.
void GarageCatalog::InitializeExtraCategories()
{
    const JsonNode* first = categories_[0].front().get();
    const JsonNode* effects = first && first->IsObject() ? first->Get("effects") : nullptr;
    const JsonNode* items = effects && effects->IsObject() ? effects->Get("items") : nullptr;
    const std::pair<std::string_view, int> derived[] = {{"projectile", 4}, {"nitro", 5}, {"explosion", 6}};
    for (const auto& [kind, slot] : derived) {
        const JsonNode* source = items && items->IsObject() ? items->Get(kind) : nullptr;
        if (!source || !source->IsObject()) throw InvalidDataError("Garage effects: " + std::string(kind));
        // Cloned because the name and mesh set below must not appear in the vehicle entry that
        // owns the source.
        JsonPtr entry = source->Clone();
        // A shipped effect whose content names it keeps that name; otherwise it goes by its id.
        const JsonNode* name = entry->Get("name");
        if (!name || !name->IsString()) entry->Set("name", JsonNode::Clone(entry->Get("id")));
        // The projectile's mesh is kept in the vehicle's assets, outside the effect, so it is
        // copied in to make the entry complete by itself. Using first is valid here because source
        // is found only when first is an object.
        if (kind == "projectile") {
            const JsonNode* assets = first->Get("assets");
            entry->Set("mesh", JsonNode::Clone(assets && assets->IsObject() ? assets->Get("projectile.mesh") : nullptr));
        }
        categories_[slot].clear();
        categories_[slot].push_back(std::move(entry));
    }

    const JsonNode* loadout = audio_ && audio_->IsObject() ? audio_->Get("loadout") : nullptr;
    const JsonNode* engineId = loadout && loadout->IsObject() ? loadout->Get("engineSoundId") : nullptr;
    JsonPtr engine = JsonNode::Object();
    // Without a string id, EntryId gives nullopt for this entry and Default puts an empty string
    // in slot 7.
    engine->Set("id", engineId && engineId->IsString() ? JsonNode::String(engineId->GetString()) : nullptr);
    engine->Set("name", "Motor clásico");
    engine->Set("design", JsonNode::Clone(audio_ && audio_->IsObject() ? audio_->Get("engine") : nullptr));
    engine->Set("version", std::int32_t{1});
    categories_[7].clear();
    categories_[7].push_back(std::move(engine));
}

// Resets slot 0 and the vehicle records here and leaves slots 1 to 7 and articles_ to
// LoadArticles. stores_ has to be cleared before the vehicles are registered, because vehicles and
// articles both write to it and LoadArticles does not clear it.
void GarageCatalog::ReloadLocal()
{
    categories_[0] = CopyEntries(base_[0]);
    stores_.clear();
    vehicles_.clear();
    guestItems_.reset();

    // The release goes first so that a local vehicle with the same id replaces it in Register.
    // Exceptions from Register are not caught here, while LoadArticles catches three kinds for
    // each article.
    if (RemoteDirectory) {
        const LocalCatalogStore remote(*RemoteDirectory);
        for (const LocalVehicle& vehicle : remote.Load(false)) Register(vehicle, remote);
    }
    if (localStore_)
        for (const LocalVehicle& vehicle : localStore_->Load(false)) Register(vehicle, *localStore_);

    LoadArticles();

    // Waits until the merge is done, because Register clones the front entry of slot 0 as its
    // template and an early removal could change or use up that template. With shipped a, c and a
    // vehicle b migrated from a, the list goes from a, c, b to c, b.
    for (const auto& [id, vehicle] : vehicles_) {
        const std::optional<std::string> source = SourceId(vehicle.Migration.get());
        if (source && Contains(0, *source)) RemoveFirst(0, *source);
    }
}

// Rebuilds slots 1 to 7 from base_. Slot 0 and stores_ are left alone because they already hold
// the vehicles that ReloadLocal has just merged.
void GarageCatalog::LoadArticles()
{
    articles_.clear();
    for (int slot = 1; slot < 8; ++slot) categories_[slot] = CopyEntries(base_[slot]);

    // The order matters: a local article registered second replaces a release article with the
    // same id.
    std::vector<ArticleStore> sources;
    if (RemoteDirectory) sources.emplace_back(LocalCatalogStore(*RemoteDirectory));
    if (localStore_) sources.emplace_back(*localStore_);
    for (const ArticleStore& source : sources) {
        for (const NativeArticle& article : source.Load(false)) {
            // The try block surrounds a single article, so one that fails with these errors is
            // logged and skipped while the rest still load. Other exception types leave the
            // function.
            try {
                RegisterArticle(article, source.Catalog());
            } catch (const IoError& error) {
                std::cout << "ARTICLE_CATALOG_SKIP: " << article.Id.value_or("") << " / " << error.what() << std::endl;
            } catch (const InvalidDataError& error) {
                std::cout << "ARTICLE_CATALOG_SKIP: " << article.Id.value_or("") << " / " << error.what() << std::endl;
            } catch (const InvalidOperationError& error) {
                std::cout << "ARTICLE_CATALOG_SKIP: " << article.Id.value_or("") << " / " << error.what() << std::endl;
            }
        }
    }

    // Kinds without a slot have a negative row and must not reach RemoveFirst, which indexes the
    // array without a check. Starting at 1 also keeps articles from removing vehicles.
    for (const auto& [id, article] : articles_) {
        const int slot = ArticleKinds::Row(article.Kind);
        const std::optional<std::string> source = SourceId(article.Migration.get());
        if (slot >= 1 && source && Contains(slot, *source)) RemoveFirst(slot, *source);
    }
}

// Builds the entry by cloning the front entry of slot 0 and overwriting the id, name, source hash
// and version, so its other fields are the template's. The checks come before the first change to
// the lists, so a refused vehicle leaves them as they were.
void GarageCatalog::Register(const LocalVehicle& vehicle, std::optional<LocalCatalogStore> store)
{
    vehicle.Validate();
    guestItems_.reset();
    if (!store) store = localStore_;
    if (!store) throw InvalidOperationError("Artículo sin origen.");
    // An id that is in slot 0 but not in vehicles_ belongs to a shipped entry and is refused. An
    // id already in vehicles_ is an update and is allowed.
    const bool registered = Lookup(vehicles_, vehicle.Id) != nullptr;
    if (Contains(0, vehicle.Id) && !registered) throw InvalidDataError("El ID ya existe en la colección base.");
    if (categories_[0].empty() || !categories_[0].front() || !categories_[0].front()->IsObject())
        throw InvalidOperationError("Garage vehicle template");

    // Cloned before the removal below, which may erase this same front entry when the vehicle
    // being replaced is first in the list.
    JsonPtr entry = categories_[0].front()->Clone();
    entry->Set("id", vehicle.Id);
    entry->Set("name", vehicle.Name);
    entry->Set("sourceSha256", vehicle.SourceHash ? JsonNode::String(*vehicle.SourceHash) : nullptr);
    entry->Set("version", vehicle.Version);

    // The new entry goes to the end of the slot list even for an update, while Put keeps the
    // vehicle's old position in vehicles_. The two orders can therefore differ.
    if (registered) RemoveFirst(0, vehicle.Id);
    Put(vehicles_, vehicle.Id, LocalVehicle(vehicle));
    Put(stores_, vehicle.Id, std::move(*store));
    categories_[0].push_back(std::move(entry));
}

// Stores the article's record and, when its kind has a slot, an entry in that slot's list.
// Validation and the model check come before the first write, so a refused article changes neither
// lists nor records.
void GarageCatalog::RegisterArticle(const NativeArticle& article, std::optional<LocalCatalogStore> store)
{
    article.Validate();
    guestItems_.reset();
    if (!store) store = localStore_;
    if (!store) throw InvalidOperationError("Artículo sin origen.");
    const std::string id = article.Id.value_or("");
    const int slot = ArticleKinds::Row(article.Kind);
    // A kind without a slot gets a record and a store but no entry: ArticleOf and Articles find
    // it, Contains does not.
    if (slot < 0) {
        Put(stores_, id, std::move(*store));
        Put(articles_, id, article.Clone());
        return;
    }

    JsonPtr entry = article.Entry && article.Entry->IsObject() ? article.Entry->Clone() : JsonNode::Object();
    if (ArticleKinds::Model(article.Kind)) {
        const JsonNode* mesh = entry->Get("mesh");
        // With the error_code overload, a path that cannot be examined counts as not being a file.
        // It then ends in the InvalidDataError below, which LoadArticles catches, instead of a
        // filesystem_error, which it does not.
        std::error_code ignored;
        if (!mesh || !mesh->IsString() || !std::filesystem::is_regular_file(store->Asset(mesh->GetString()), ignored))
            throw InvalidDataError("Falta el modelo preparado");
    }
    Put(stores_, id, LocalCatalogStore(*store));
    // Written after the clone, so the article's own id, name and version win over values its entry
    // carries under the same keys.
    entry->Set("id", id);
    entry->Set("name", article.Name ? JsonNode::String(*article.Name) : nullptr);
    entry->Set("version", article.Version);

    // Unlike Register, this also replaces a shipped entry that has the same id. The replacement
    // moves to the end of the list.
    if (Contains(slot, id)) RemoveFirst(slot, id);
    categories_[slot].push_back(std::move(entry));
    Put(articles_, id, article.Clone());
}

const GarageCatalog::Entries& GarageCatalog::Category(int slot) const
{
    CheckSlot(slot);
    return categories_[slot];
}

// Returns null for a bad slot instead of throwing, so Contains can be asked directly with a
// negative row from ArticleKinds.
const JsonNode* GarageCatalog::Find(int slot, std::string_view id) const
{
    if (slot < 0 || slot >= 8) return nullptr;
    for (const JsonPtr& entry : categories_[slot])
        if (const std::optional<std::string> entryId = EntryId(entry.get()); entryId && *entryId == id) return entry.get();
    return nullptr;
}

// The caller must pass a slot from 0 to 7, as there is no check here. An absent id leaves the list
// unchanged.
void GarageCatalog::RemoveFirst(int slot, std::string_view id)
{
    Entries& entries = categories_[slot];
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const JsonPtr& entry) {
        const std::optional<std::string> entryId = EntryId(entry.get());
        return entryId && *entryId == id;
    });
    if (found != entries.end()) entries.erase(found);
}

// A bad slot ends in the same unknown-item error as a missing id, because Find returns null for
// both.
const JsonNode& GarageCatalog::Item(int slot, std::string_view id) const
{
    const JsonNode* entry = Find(slot, id);
    if (!entry) throw InvalidOperationError("Artículo desconocido: " + std::string(id));
    return *entry;
}

bool GarageCatalog::Contains(int slot, std::string_view id) const { return Find(slot, id) != nullptr; }

std::size_t GarageCatalog::Count(int slot) const { return Category(slot).size(); }

// nullopt means that the position exists but its entry has no string id; a position past the end
// throws.
std::optional<std::string> GarageCatalog::Id(int slot, std::size_t index) const
{
    const Entries& entries = Category(slot);
    if (index >= entries.size()) throw InvalidOperationError("Garage position out of range.");
    return EntryId(entries[index].get());
}

// An unknown id throws through Item, while a known item without a string name gives nullopt.
std::optional<std::string> GarageCatalog::ItemName(int slot, std::string_view id) const
{
    const JsonNode* name = Item(slot, id).Get("name");
    if (!name || !name->IsString()) return std::nullopt;
    return name->GetString();
}

std::optional<std::string> GarageCatalog::Name(int slot, const GarageSelection& selection) const
{
    return ItemName(slot, selection.At(slot));
}

std::optional<std::string> GarageCatalog::VehicleHash(std::string_view id) const
{
    const JsonNode* hash = Item(0, id).Get("sourceSha256");
    if (!hash || !hash->IsString()) return std::nullopt;
    return hash->GetString();
}

JsonPtr GarageCatalog::ExportEntry(int slot, std::string_view id) const { return Item(slot, id).Clone(); }

// Takes the front entry of each slot, so the result follows the current lists: after a migration
// turns a, c into c, b, the default is c. An empty slot would throw in Id.
GarageSelection GarageCatalog::Default() const
{
    GarageSelection selection;
    for (int slot = 0; slot < 8; ++slot) selection = selection.With(slot, Id(slot, 0).value_or(""));
    return selection;
}

// Searches the records instead of the entry lists, since the source's own entry has been removed
// from those. When several items name the same source, the first one registered wins.
std::optional<std::string> GarageCatalog::MigratedId(int slot, std::string_view id) const
{
    if (slot == 0) {
        for (const auto& [key, vehicle] : vehicles_)
            if (SourceId(vehicle.Migration.get()) == id) return key;
        return std::nullopt;
    }
    for (const auto& [key, article] : articles_)
        if (ArticleKinds::Row(article.Kind) == slot && SourceId(article.Migration.get()) == id) return key;
    return std::nullopt;
}

// For lists holding c, b, where b was migrated from a, a selected a becomes b, a selected c stays,
// and an id unknown to both lists and migrations becomes c. Default is computed at most once, and
// only when some slot needs it.
GarageSelection GarageCatalog::Normalize(const GarageSelection& selection) const
{
    GarageSelection result = selection;
    std::optional<GarageSelection> defaults;
    for (int slot = 0; slot < 8; ++slot) {
        const std::string& id = selection.At(slot);
        if (Contains(slot, id)) continue;
        if (std::optional<std::string> migrated = MigratedId(slot, id)) {
            result = result.With(slot, std::move(*migrated));
            continue;
        }
        if (!defaults) defaults = Default();
        result = result.With(slot, defaults->At(slot));
    }
    return result;
}

// Normalizes first, so the step starts from an item the catalog has, and the other slots of the
// result are repaired too.
GarageSelection GarageCatalog::Cycle(const GarageSelection& selection, int slot, int direction) const
{
    const GarageSelection normal = Normalize(selection);
    const Entries& entries = Category(slot);
    const auto n = static_cast<std::ptrdiff_t>(entries.size());
    if (n == 0) return normal;
    std::ptrdiff_t index = -1;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        if (EntryId(entries[static_cast<std::size_t>(i)].get()) == normal.At(slot)) {
            index = i;
            break;
        }
    }
    // Reduces the direction to its sign: 5 gives 1, -3 gives -1 and 0 gives 0, which stays on the
    // current item.
    const int step = (direction > 0) - (direction < 0);
    // Adding n before the remainder keeps a backward step from going negative. With 3 entries,
    // index 2 and step 1 give 6 % 3 = 0, and index 0 and step -1 give 2 % 3 = 2.
    const std::size_t next = static_cast<std::size_t>(((index + step + n) % n + n) % n);
    return normal.With(slot, Id(slot, next).value_or(""));
}

// Tries three sources in order: the reference in the vehicle's own calibration, the one loaded
// from the calibration store, and the given selection. In each case slot 0 is forced to vehicleId
// before Normalize replaces ids the catalog lacks.
GarageSelection GarageCatalog::Reference(const std::string& vehicleId, const GarageSelection& selection) const
{
    const GarageSelection start = selection.With(0, vehicleId);
    if (const LocalVehicle* vehicle = LocalVehicleOf(vehicleId); vehicle && vehicle->Calibration.Reference)
        return Normalize(vehicle->Calibration.Reference->With(0, vehicleId));
    if (localStore_) {
        const CatalogData data = Compose(start);
        const VehicleCalibration base = VehicleCalibration::From(data, VehicleHash(vehicleId).value_or(""));
        // The calibration store is opened on the parent of the local store's directory, not on
        // that directory itself.
        const CalibrationStore calibrations(localStore_->DirectoryPath().parent_path());
        std::string status;
        const VehicleCalibration loaded = calibrations.Load(base, status);
        if (loaded.Reference) return Normalize(loaded.Reference->With(0, vehicleId));
    }
    return Normalize(start);
}

// Sorts by name without regard to case, lets the exact text decide between names that differ only
// in case, and keeps registration order for identical names. The pointers refer into articles_, so
// registering or reloading can invalidate them.
std::vector<const NativeArticle*> GarageCatalog::Packs() const
{
    std::vector<const NativeArticle*> packs;
    for (const auto& [id, article] : articles_)
        if (article.Kind == "pack") packs.push_back(&article);
    std::stable_sort(packs.begin(), packs.end(), [](const NativeArticle* a, const NativeArticle* b) {
        const std::string left = a->Name.value_or("");
        const std::string right = b->Name.value_or("");
        const int folded = Text::CompareOrdinal(LocaleKey(left), LocaleKey(right));
        return folded != 0 ? folded < 0 : Text::LessOrdinal(left, right);
    });
    return packs;
}

// A link changes its slot only if it is a non-empty string naming an item the catalog has;
// otherwise the slot keeps the id from the selection. The final Normalize then repairs ids that
// were already unknown in that selection.
GarageSelection GarageCatalog::ApplyPack(const GarageSelection& selection, const NativeArticle& pack) const
{
    GarageSelection result = selection;
    if (pack.Links && pack.Links->IsObject()) {
        for (const JsonMember& link : pack.Links->Members()) {
            const int slot = link.Name == "vehicle" ? 0 : ArticleKinds::Row(link.Name);
            if (slot < 0 || !link.Value || !link.Value->IsString()) continue;
            const std::string& id = link.Value->GetString();
            if (!id.empty() && Contains(slot, id)) result = result.With(slot, id);
        }
    }
    return Normalize(result);
}

// Collects vehicles and articles whose mode is starter or free and caches the set until the next
// registration or reload, which also ends the life of the returned reference.
const std::set<std::string, std::less<>>& GarageCatalog::GuestItems() const
{
    if (guestItems_) return *guestItems_;
    std::set<std::string, std::less<>> items;
    for (const auto& [id, vehicle] : vehicles_) {
        const std::string mode = CatalogReadiness::Mode(vehicle.Acquisition, vehicle.Price, vehicle.Migration.get());
        if (mode != "starter" && mode != "free") continue;
        items.insert(id);
        // The parts in a free vehicle's reference are included whatever their own mode is,
        // provided the catalog has them. Slot 0 is skipped because the vehicle's id is already in
        // the set.
        if (const std::optional<GarageSelection>& reference = vehicle.Calibration.Reference) {
            for (int slot = 1; slot < 8; ++slot)
                if (Contains(slot, reference->At(slot))) items.insert(reference->At(slot));
        }
    }
    for (const auto& [id, article] : articles_) {
        const std::string mode = CatalogReadiness::Mode(article.Acquisition, article.Price, article.Migration.get());
        if (mode == "starter" || mode == "free") items.insert(id);
    }
    // With no merged vehicles, the default selection supplies the set, in addition to any free
    // articles found above.
    if (vehicles_.empty()) {
        const GarageSelection defaults = Default();
        for (int slot = 0; slot < 8; ++slot) items.insert(defaults.At(slot));
    }
    guestItems_ = std::move(items);
    return *guestItems_;
}

// The slot only decides whether the id is looked up among vehicles or articles. A shipped item has
// no record, so its price stays 0 and the result is 0 whatever the mode.
std::int32_t GarageCatalog::ShopPrice(int slot, std::string_view id) const
{
    std::int32_t price = 0;
    std::string acquisition = "reward";
    const JsonNode* migration = nullptr;
    if (slot == 0) {
        if (const LocalVehicle* vehicle = LocalVehicleOf(id)) {
            price = vehicle->Price;
            acquisition = vehicle->Acquisition;
            migration = vehicle->Migration.get();
        }
    } else if (slot > 0) {
        if (const NativeArticle* article = ArticleOf(id)) {
            price = article->Price;
            acquisition = article->Acquisition;
            migration = article->Migration.get();
        }
    }
    return CatalogReadiness::Mode(acquisition, price, migration) == "spyres" ? price : 0;
}

// Shipped entries have no record in stores_, so asking for one throws. The reference stays valid
// until stores_ is next changed.
const LocalCatalogStore& GarageCatalog::ItemStore(std::string_view id) const
{
    if (const LocalCatalogStore* store = Lookup(stores_, id)) return *store;
    throw InvalidOperationError("Artículo sin origen: " + std::string(id));
}

// The vehicle's own thumbnail is resolved in the store it came from, release or local. ItemStore
// finds that store because Register writes both records together. Without such a thumbnail, the
// local store is asked by id.
std::optional<std::filesystem::path> GarageCatalog::ThumbnailPath(std::string_view vehicleId) const
{
    if (const LocalVehicle* vehicle = LocalVehicleOf(vehicleId); vehicle && vehicle->Thumbnail)
        return ItemStore(vehicleId).Asset(*vehicle->Thumbnail);
    if (localStore_) return localStore_->Thumbnail(vehicleId);
    return std::nullopt;
}

// Unlike vehicles, an article without its own thumbnail has no fallback and gives nullopt.
std::optional<std::filesystem::path> GarageCatalog::ArticleThumbnail(int slot, std::string_view id) const
{
    if (slot == 0) return ThumbnailPath(id);
    if (const NativeArticle* article = ArticleOf(id); article && article->Thumbnail)
        return ItemStore(id).Asset(*article->Thumbnail);
    return std::nullopt;
}

const LocalVehicle* GarageCatalog::LocalVehicleOf(std::string_view id) const { return Lookup(vehicles_, id); }

const NativeArticle* GarageCatalog::ArticleOf(std::string_view id) const { return Lookup(articles_, id); }

// The pointers refer into vehicles_, so a caller must not keep them across a registration or
// reload.
std::vector<const LocalVehicle*> GarageCatalog::LocalVehicles() const
{
    std::vector<const LocalVehicle*> result;
    for (const auto& [id, vehicle] : vehicles_) result.push_back(&vehicle);
    return result;
}

// Includes articles whose kind has no slot, and those whose entry was dropped from its list as a
// migration source.
std::vector<const NativeArticle*> GarageCatalog::Articles() const
{
    std::vector<const NativeArticle*> result;
    for (const auto& [id, article] : articles_) result.push_back(&article);
    return result;
}

} // namespace kitmoor
