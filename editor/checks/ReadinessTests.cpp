/*
 * Checks which readiness issues an article or a car reports, and which texts the panel shows for
 * its saved and published state. Run takes each article kind through CheckKind, one duplicated car
 * through CheckEquipment, then fixed inputs through CheckDelivery. The first two bring out the
 * issues, resolve them, pass the item through ServerJson and parse it again, so a review stamp has
 * to survive another member order and number form. The steps inside each check build on what the
 * step before left, so their order matters. A failed check leaves Run at once and the pass line is
 * not printed.
 */
#include "editor/checks/ReadinessTests.h"

#include "editor/checks/SuiteCheck.h"
#include "editor/checks/SuiteFolder.h"
#include "editor/checks/SuiteRun.h"
#include "editor/shell/ReadinessDelivery.h"
#include "editor/vehicle/EditorWorkspace.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/CatalogReadiness.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "shared/catalog/LocalVehicle.h"
#include "shared/catalog/NativeArticle.h"
#include "support/JsonWriter.h"
#include "support/Sha256.h"
#include "support/Text.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

namespace {

// A whole number of the 32-bit signed range, blanks around it and a sign allowed.
std::optional<std::int32_t> WholeNumber(const std::string& text)
{
    const std::string trimmed = Text::Trim(text);
    std::string_view digits = trimmed;
    // std::from_chars reads a minus sign but not a plus, so "+3" would fail without this.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end test turns away text that is only partly a number: "3.5" stops at the point and
    // "1e3" at the letter. 2147483648 is one past the range and comes back as an error.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    return value;
}

constexpr SuiteCheck<IoError> Check{"READINESS_TEST: "};

constexpr std::string_view ArticleId = "article-check";
// The accented letter takes non-ASCII text through the JSON writer and parser in the round trip.
constexpr std::string_view ArticleName = "Artículo de otro usuario";

using Issue = CatalogReadiness::Issue;

// Has the shape of an asset name, 64 hexadecimal digits and an extension. No such file is made
// here, so the readiness rules must judge the name alone.
std::string LongThumbnail() { return std::string(64, 'a') + ".png"; }

bool HasCode(const std::vector<Issue>& issues, std::string_view code)
{
    return std::any_of(issues.begin(), issues.end(), [&](const Issue& issue) { return issue.Code == code; });
}

// The issues of one article alone.
std::vector<Issue> Issues(const NativeArticle& article)
{
    // The span points at the caller's article and copies nothing. No cars and no other articles go
    // in with it, so a link to another item cannot be resolved here.
    const NativeArticle* only = &article;
    return CatalogReadiness::Details({}, std::span<const NativeArticle>(only, 1), article.Id.value_or(""));
}

// The stamp that a review of the article's present content would record. It has to be taken after
// the last edit, or the article counts as changed since its review.
std::string CurrentStamp(const NativeArticle& article)
{
    const JsonPtr content = CatalogReadiness::PresentationContent(article);
    return CatalogReadiness::Stamp(content.get());
}

// The tree being built owns its members, so the article's nodes are cloned and stay with the
// article.
JsonPtr CopyOrNull(const JsonNode* node) { return node ? node->Clone() : nullptr; }

JsonPtr TextOrNull(const std::optional<std::string>& text) { return text ? JsonNode::String(*text) : nullptr; }

// The older review stamp: the bare hash of the reviewed content as it was written then.
std::string LegacyStamp(const NativeArticle& article)
{
    // An entry that is absent or not an object gives null for both of its sounds below.
    const JsonNode* entry = article.Entry && article.Entry->IsObject() ? article.Entry.get() : nullptr;
    JsonPtr content = JsonNode::Object();
    // The hash runs over the compact text, so these names and their order are part of the older
    // format. Moving or renaming one gives another digest, and the legacy check in CheckKind
    // fails.
    content->Set("model", CopyOrNull(article.Model.get()));
    content->Set("audio", CopyOrNull(article.Audio.get()));
    content->Set("emitters", CopyOrNull(article.Emitters.get()));
    content->Set("mesh", TextOrNull(article.Mesh));
    content->Set("sound", TextOrNull(article.Sound));
    content->Set("links", CopyOrNull(article.Links.get()));
    content->Set("compiledSound", CopyOrNull(entry ? entry->Get("sound") : nullptr));
    content->Set("impactSound", CopyOrNull(entry ? entry->Get("impactSound") : nullptr));
    return Sha256::Hash(JsonWriter::Compact(content.get()));
}

void CheckKind(std::string_view kind)
{
    const std::string suffix(kind);
    NativeArticle article;
    article.Id = std::string(ArticleId);
    article.Kind = std::string(kind);
    article.Name = std::string(ArticleName);
    article.Acquisition = "spyres";
    // The flag asks for a visual review. With no PresentationReview set yet, the article must
    // report "presentation" beside the missing price and thumbnail.
    JsonPtr migration = JsonNode::Object();
    migration->Set("effectsNeedVisualReview", true);
    article.Migration = std::move(migration);
    const std::vector<Issue> initial = Issues(article);
    Check(HasCode(initial, "price") && HasCode(initial, "thumbnail") && HasCode(initial, "presentation"),
          "missing initial checks: " + suffix);

    article.Price = 450;
    article.Thumbnail = LongThumbnail();
    // The emitter goes in before the stamp is taken, because a later change to the effects would
    // make the review stale.
    if (ArticleKinds::Effect(kind)) article.Emitters->Push(ArticleKinds::Defaults(ArticleKinds::EmitterFields()));
    article.PresentationReview = CurrentStamp(article);
    Check(Issues(article).empty(), "resolved issues remain: " + suffix);

    article.PresentationReview = LegacyStamp(article);
    const JsonPtr content = CatalogReadiness::PresentationContent(article);
    Check(CatalogReadiness::Reviewed(article.PresentationReview, content.get()),
          "verifiable legacy review rejected: " + suffix);

    // A missing review must count as pending, even though this same content passed with a stamp a
    // moment ago.
    article.PresentationReview.reset();
    Check(CatalogReadiness::PresentationPending(article), "missing review implicitly approved: " + suffix);

    const std::string stamp = CurrentStamp(article);
    article.PresentationReview = stamp;
    const JsonPtr written = article.Json();
    // The price 450 comes back as 450.00 and the last member comes first. The stamp must still
    // match, so it cannot depend on the raw text.
    const JsonPtr served = ReadinessTests::ServerJson(written.get());
    NativeArticle back = NativeArticle::Parse(JsonWriter::Compact(served.get()));
    Check(back.PresentationReview == stamp, "server lost review metadata: " + suffix);
    Check(Issues(back).empty(), "server JSON ordering/number formatting invalidated review: " + suffix);

    // Only the sound volume changes, so exactly one issue may return; the price and the thumbnail
    // stay resolved.
    back.Audio->Set("volume", 0.123f);
    const std::vector<Issue> edited = Issues(back);
    Check(edited.size() == 1 && edited.front().Code == "presentation",
          "edit must invalidate reviewed presentation: " + suffix);

    back.PresentationReview = CurrentStamp(back);
    // The linked id is in no list given to the rules, so the link cannot be resolved. A pack is
    // tried through its wheel and the other kinds through their sound.
    back.Links->Set(kind == "pack" ? "wheel" : "sound", "article-missing");
    Check(HasCode(Issues(back), "link"), "missing dependency not shown: " + suffix);
}

std::vector<Issue> CarIssues(const LocalVehicle& vehicle)
{
    return CatalogReadiness::Details(std::span<const LocalVehicle>(&vehicle, 1), {}, vehicle.Id);
}

// Equipment review on a duplicated car of a workspace in the suite's folder.
void CheckEquipment(const std::filesystem::path& folder)
{
    EditorWorkspace workspace(folder, true);
    const std::string carId = workspace.DuplicateVehicle();
    const LocalVehicle* entry = workspace.Catalog().LocalVehicleOf(carId);
    Check(entry != nullptr, "inferred equipment missing");
    // Works on a copy, so the entry inside the workspace's catalog stays as it was.
    LocalVehicle migrated = *entry;
    JsonPtr migration = JsonNode::Object();
    // An empty source profile is enough to mark the equipment as inferred and in need of review.
    migration->Set("sourceProfile", JsonNode::Object());
    migrated.Migration = std::shared_ptr<const JsonNode>(std::move(migration));
    migrated.Thumbnail = LongThumbnail();
    Check(HasCode(CarIssues(migrated), "equipment-review"), "inferred equipment missing");

    LocalVehicle legacy = migrated;
    const JsonPtr calibration = legacy.Calibration.Json();
    // The older equipment review was the plain hash of the calibration's compact JSON, and it must
    // still be accepted.
    legacy.EquipmentReview = LocalCatalogStore::Hash(JsonWriter::Compact(calibration.get()));
    Check(!CatalogReadiness::EquipmentPending(legacy), "verifiable legacy equipment review rejected");

    LocalVehicle reviewed = legacy;
    reviewed.EquipmentReview = CatalogReadiness::EquipmentStamp(legacy);
    Check(!CatalogReadiness::EquipmentPending(reviewed), "review not recorded");

    const JsonPtr written = reviewed.Json();
    const JsonPtr served = ReadinessTests::ServerJson(written.get());
    const LocalVehicle back = LocalVehicle::Parse(JsonWriter::Compact(served.get()));
    Check(!CatalogReadiness::EquipmentPending(back), "server invalidated equipment review");

    LocalVehicle bare = back;
    // Equipment that is missing has its own code, "equipment", apart from "equipment-review" for
    // equipment nobody has confirmed.
    bare.Calibration.Reference.reset();
    Check(HasCode(CarIssues(bare), "equipment"), "missing equipment not shown");

    NativeArticle pack;
    pack.Id = "article-target";
    pack.Kind = "pack";
    pack.Thumbnail = LongThumbnail();
    pack.Links = JsonNode::Object();
    pack.Links->Set("vehicle", carId);
    const NativeArticle* only = &pack;
    // The car still lacks its equipment, yet the list for the pack must be empty. The filter may
    // hide the car's issue but must keep the car itself, or the pack's link would look broken.
    Check(CatalogReadiness::Details(std::span<const LocalVehicle>(&bare, 1), std::span<const NativeArticle>(only, 1),
                                    "article-target")
              .empty(),
          "per-item filter discarded valid dependency or leaked another item's issues");
}

bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Each case sets a reassuring sign against a fact that must win over it. Only a fragment of the
// text is compared, so the rest of the wording is free to change.
void CheckDelivery()
{
    using Delivery = ReadinessDelivery;
    Check(Contains(Delivery::Published(true, true, "ready"), "no están publicados"), "dirty item presented as published");
    // An empty publication state means not known, which is different from false, known not to be
    // published.
    Check(Contains(Delivery::Published(false, std::nullopt, "ready"), "sin verificar"),
          "unknown publication presented as ready");
    Check(Contains(Delivery::Published(false, true, "draft"), "última publicación"),
          "known published copy hidden by draft status");
    Check(Contains(Delivery::Published(false, false, "draft"), "No se incluye"), "draft inclusion not explained");
    // The last argument, the sync acknowledgment, is true in all three cases; unsaved changes, an
    // error and a conflict must each outrank it.
    Check(Contains(Delivery::Saved(true, false, std::nullopt, false, true), "sin guardar"),
          "stale sync acknowledgment hid dirty changes");
    Check(Contains(Delivery::Saved(false, false, std::string("falló"), false, true), "No se pudo"),
          "error hidden by sync acknowledgment");
    Check(Contains(Delivery::Saved(false, false, std::nullopt, true, true), "Conflicto"),
          "conflict hidden by sync acknowledgment");
}

} // namespace

int ReadinessTests::Run()
{
    for (std::string_view kind : ArticleKinds::Kinds) CheckKind(kind);
    {
        // The workspace is closed when CheckEquipment returns, before the folder's own life ends
        // with this block.
        const SuiteFolder folder("vokra-readiness-");
        CheckEquipment(folder.Path());
    }
    CheckDelivery();
    SuiteRun::Pass("READINESS_PASS: all article categories, resolved/reopened issues, equipment review, dependency "
                   "scope, dirty/saved/conflict/unknown/published distinctions.");
    return 0;
}

// Builds a new tree by recursion and leaves the input alone. {"a":1,"b":{"c":2,"d":0.5}} becomes
// {"b":{"d":0.5,"c":2.00},"a":1.00}.
JsonPtr ReadinessTests::ServerJson(const JsonNode* node)
{
    if (!node) return nullptr;
    if (node->IsObject()) {
        JsonPtr object = JsonNode::Object();
        const std::vector<JsonMember>& members = node->Members();
        for (auto member = members.rbegin(); member != members.rend(); ++member)
            object->Set(member->Name, ServerJson(member->Value.get()));
        return object;
    }
    // Elements keep their order, since position has meaning in an array; only their contents are
    // rewritten.
    if (node->IsArray()) {
        JsonPtr array = JsonNode::Array();
        for (const JsonPtr& element : node->Items()) array->Push(ServerJson(element.get()));
        return array;
    }
    // A number with a fraction or outside the 32-bit range falls through to the plain copy below.
    if (node->IsNumber()) {
        if (const std::optional<std::int32_t> whole = WholeNumber(node->NumberText()))
            return JsonNode::NumberFromText(std::to_string(*whole) + ".00");
    }
    return node->Clone();
}

} // namespace kitmoor
