/*
 * Walks through the local catalog over many frames, either photographing its items or, when an
 * approved review is given, saving the approved ones again. CaptureCatalogStep runs once a frame
 * and hands the current item to CaptureItemStep, which opens it, lets it run for a set number of
 * steps and then takes its pictures or saves it. Progress lives in review_: the list, the index
 * into it, the step within the item and the collected entries. After the last item FinishCapture
 * writes the entries as JSON and exits. Mismatches and failures throw IoError, which ends the
 * walk.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/article/ArticleStudioRules.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/ArticleStore.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

// Frames an item stays open: the effects run long enough for a late picture.
constexpr int ExplosionCapture = 6;
// Like the constants below, a step number within one item, counted from 1. A model is pictured at
// step 2 and left at step 4; an effect is pictured at 24, or 6 for an explosion, again at 72, and
// left at 74.
constexpr int EffectCapture = 24;
constexpr int ModelCapture = 2;
constexpr int LateCapture = 72;
constexpr int EffectDone = 74;
constexpr int ModelDone = 4;
// Step 1 opens the item and step 2 saves it, so an approved item is open for a full frame before
// its thumbnail is made.
constexpr int AcceptedDone = 2;

// Index 7 of kind "engine" gives "007-engine". The remainder keeps the number to three digits, so
// it fits the buffer.
std::string CaptureName(int index, const std::string& kind)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d", index % 1000);
    return std::string(digits) + "-" + kind;
}

// Matches whole pieces of a comma-separated list, with spaces counting as part of a piece; without
// a list every kind is wanted. In "explosion,engine" the first piece ends at 9 and the second runs
// from 10 to 16; start then becomes 17, past the size, and the loop ends.
bool KindWanted(const std::optional<std::string>& kinds, const std::string& kind)
{
    if (!kinds) return true;
    std::size_t start = 0;
    while (start <= kinds->size()) {
        const std::size_t end = std::min(kinds->find(',', start), kinds->size());
        if (std::string_view(*kinds).substr(start, end - start) == kind) return true;
        start = end + 1;
    }
    return false;
}

} // namespace

// Reads an array of objects into a map from id to hash. Members other than "id" and "hash" are
// ignored, so the JSON written by FinishCapture has a fitting shape. A repeated id is refused,
// since two hashes for one item would leave the approval ambiguous.
std::map<std::string, std::string, std::less<>> CatalogEditorGame::ReadApprovedReview(const std::filesystem::path& path)
{
    const JsonPtr root = JsonReader::Parse(Files::ReadAllText(path));
    if (!root || !root->IsArray()) throw IoError("El archivo de revisión aprobado no es un arreglo JSON.");
    std::map<std::string, std::string, std::less<>> hashes;
    for (std::size_t i = 0; i < root->Count(); ++i) {
        const JsonNode* entry = root->At(i);
        const JsonNode* id = entry && entry->IsObject() ? entry->Get("id") : nullptr;
        const JsonNode* hash = entry && entry->IsObject() ? entry->Get("hash") : nullptr;
        if (!id || !id->IsString() || !hash || !hash->IsString())
            throw IoError("Cada elemento del archivo de revisión aprobado necesita \"id\" y \"hash\" de texto.");
        if (!hashes.emplace(id->GetString(), hash->GetString()).second)
            throw IoError("El archivo de revisión aprobado repite el ID " + id->GetString() + ".");
    }
    return hashes;
}

JsonPtr CatalogEditorGame::ReviewPayload(const std::string& id, const std::string& kind) const
{
    const LocalCatalogStore& store = context_.carModel->LocalStore();
    std::vector<JsonPtr> found;
    if (kind == "vehicle") {
        for (const LocalVehicle& vehicle : store.Load(true))
            if (vehicle.Id == id) found.push_back(vehicle.Json());
    } else {
        for (const NativeArticle& article : ArticleStore(store).Load(true))
            if (article.Id == id) found.push_back(article.Json());
    }
    // Both a missing id and one used twice stop the run, because a hash must belong to exactly one
    // document.
    if (found.size() != 1) throw IoError("El catálogo local no tiene un único elemento con el ID " + id + ".");
    return std::move(found.front());
}

// Vehicles come first, then articles. The list is built once, so saving approved items during the
// walk does not shift the indices or the picture numbers.
void CatalogEditorGame::BuildCaptureList()
{
    ReviewState& v = review_;
    const LocalCatalogStore& store = context_.carModel->LocalStore();
    for (const LocalVehicle& vehicle : store.Load(true)) v.captureList.push_back({vehicle.Id, vehicle.Name, "vehicle"});
    for (const NativeArticle& article : ArticleStore(store).Load(true))
        v.captureList.push_back({article.Id.value_or(""), article.Name.value_or(""), article.Kind.value_or("")});
    v.captureListBuilt = true;
}

void CatalogEditorGame::CaptureCatalogStep(const GameTime& gameTime)
{
    EditorContext& c = context_;
    ReviewState& v = review_;
    // A requested picture has not been taken yet; stepping on would change the scene under it and
    // advance the counters.
    if (c.pendingCapture) return;
    c.dt = static_cast<float>(gameTime.ElapsedGameTime.TotalSeconds());
    if (Properties.AcceptedReview && !v.acceptedHashes) v.acceptedHashes = ReadApprovedReview(*Properties.AcceptedReview);
    if (!v.captureListBuilt) BuildCaptureList();

    // Skipped items are passed within the same frame, while a worked item ends the frame, finished
    // or not. The index counts skipped items too, so a picture's number is the item's position in
    // the whole list.
    while (v.captureIndex < static_cast<int>(v.captureList.size())) {
        const CaptureItem item = v.captureList[static_cast<std::size_t>(v.captureIndex)];
        const bool skipped = !KindWanted(Properties.CaptureKinds, item.Kind) ||
                             (v.acceptedHashes && !v.acceptedHashes->contains(item.Id));
        if (!skipped && !CaptureItemStep(item)) return;
        v.captureStep = 0;
        ++v.captureIndex;
        if (!skipped) return;
    }
    FinishCapture();
}

// Returns true once the item is finished. The caller then resets the step to 0, which makes the
// next item load and open.
bool CatalogEditorGame::CaptureItemStep(const CaptureItem& item)
{
    EditorContext& c = context_;
    ReviewState& v = review_;
    const bool effect = ArticleKinds::Effect(item.Kind);
    if (v.captureStep == 0) {
        const JsonPtr payload = ReviewPayload(item.Id, item.Kind);
        v.captureHash = LocalCatalogStore::Hash(JsonWriter::Compact(payload.get()));
        if (v.acceptedHashes) {
            const JsonNode* status = payload->Get("status");
            const bool ready = status && status->IsString() && status->GetString() == "ready";
            // The lookup cannot fail, since the caller skips items without an approved hash. The
            // document must still have the approved hash and be "ready", so nothing changed since
            // the review is saved.
            if (v.acceptedHashes->at(item.Id) != v.captureHash || !ready)
                throw IoError("Cambió desde la revisión: " + item.Name);
        }
        OpenCaptureItem(item);
    }
    // Empty input lets the studio and its preview advance without reacting to the user.
    if (modes_.articleStudioOpen) {
        c.input = MenuInput();
        UpdateArticleStudio();
    }
    ++v.captureStep;

    if (v.acceptedHashes) {
        if (v.captureStep < AcceptedDone) return false;
        AcceptCaptureItem(item);
        return true;
    }
    const int first = item.Kind == "explosion" ? ExplosionCapture : effect ? EffectCapture : ModelCapture;
    if (v.captureStep == first) {
        const std::optional<int> particles = FrameCaptureParticles(effect);
        const std::string name = CaptureName(v.captureIndex, item.Kind);
        c.pendingCapture = name;
        JsonPtr entry = JsonNode::Object();
        entry->Set("id", item.Id);
        entry->Set("name", item.Name);
        entry->Set("kind", item.Kind);
        entry->Set("image", name);
        entry->Set("hash", v.captureHash);
        // Null means that no effect was available to count; an item that is not an effect records
        // 0.
        if (particles) entry->Set("particles", static_cast<std::int32_t>(*particles));
        else entry->Set("particles", nullptr);
        v.captureEntries.push_back(std::move(entry));
    }
    // The particles have moved since the first picture, so the view is framed again. The late
    // picture gets its own name but no entry of its own.
    if (effect && v.captureStep == LateCapture) {
        FrameCaptureParticles(true);
        c.pendingCapture = CaptureName(v.captureIndex, item.Kind) + "-late";
    }
    return v.captureStep >= (effect ? EffectDone : ModelDone);
}

void CatalogEditorGame::OpenCaptureItem(const CaptureItem& item)
{
    if (item.Kind == "vehicle") {
        if (modes_.articleStudioOpen) LeaveArticleStudio();
        modes_.catalogHomeOn = false;
        context_.carModel->Select(item.Id);
        studio_.showCannon = true;
        studio_.showGuides = true;
        RebuildModel();
        return;
    }
    const auto& kinds = ArticleKinds::Kinds;
    const auto kind = std::find(kinds.begin(), kinds.end(), item.Kind);
    if (kind == kinds.end()) throw IoError(item.Name + ": tipo de artículo desconocido " + item.Kind);
    // Consecutive articles share one studio session; a vehicle leaves it.
    if (!modes_.articleStudioOpen) EnterArticleStudio();
    modes_.catalogHomeOn = false;
    SelectArticleKind(static_cast<int>(kind - kinds.begin()));
    ArticleModel().Open(item.Id);
    article_.previewPlaying = true;
    article_.previewSpeed = 1.0f;
    RebuildArticle();
    // The rebuild reports its failure as text, which becomes an exception so that a broken article
    // is not pictured.
    if (!article_.studioError.empty()) throw IoError(item.Name + ": " + article_.studioError);
}

std::optional<int> CatalogEditorGame::FrameCaptureParticles(bool effect)
{
    if (!effect) return 0;
    if (!article_.articleEffects) return std::nullopt;
    const int live = article_.articleEffects->Count();
    // With no live particles there is nothing to enclose, so the previous frame is kept.
    if (live > 0) article_.effectFrame = ParticleBounds();
    return live;
}

// Equipment or presentation is reviewed before saving, so that the saved item includes the result.
// Failures reported as text are thrown, and the item is counted after a successful save.
void CatalogEditorGame::AcceptCaptureItem(const CaptureItem& item)
{
    if (item.Kind == "vehicle") {
        EditorWorkspace& cars = *context_.carModel;
        cars.ReviewEquipment();
        const std::vector<std::uint8_t> png = Thumbnail(cars.Compose());
        if (!cars.Save(png)) throw IoError(cars.Message());
    } else {
        // The compiled entry and the stamp of its presentation, in one undo step.
        ReviewArticle();
        SaveArticle();
        if (!article_.studioError.empty()) throw IoError(article_.studioError);
    }
    ++review_.approvedCount;
    std::cout << "CATALOG_REVIEW_SAVED: " << item.Id << std::endl;
}

void CatalogEditorGame::FinishCapture()
{
    ReviewState& v = review_;
    // An approved id that is absent from the catalog, or left out by the kind filter, leaves the
    // count short: 3 approved and 2 saved stops here without writing the file.
    if (v.acceptedHashes && v.approvedCount != static_cast<int>(v.acceptedHashes->size()))
        throw IoError("Hay IDs aprobados ausentes del catálogo.");
    JsonPtr entries = JsonNode::Array();
    for (const JsonPtr& entry : v.captureEntries) entries->Push(entry->Clone());
    // The list sits beside the capture path with its extension replaced: shots/run.png gives
    // shots/run.json.
    std::filesystem::path file(*capturePath_);
    file.replace_extension("json");
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
    Files::AtomicSave(file, JsonWriter::Indented(entries.get()));
    std::cout << "CATALOG_CAPTURE_PASS: " << v.captureEntries.size() << " captures; " << v.approvedCount
              << " approved items saved." << std::endl;
    Exit();
}

} // namespace kitmoor
