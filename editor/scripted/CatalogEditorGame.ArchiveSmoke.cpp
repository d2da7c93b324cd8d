/*
 * Exercises archiving of cars and articles, at most one scripted step per call: a step returns
 * menu input or calls the game directly, and a later step checks what came of it. Steps 0 to 11
 * archive a duplicated car, first cancelling, then confirming, then trying while a pack still
 * links to a second duplicate. Later steps go to the article phase, which repeats eight sub-steps
 * for each article kind. The ids, draft text and asset paths that later checks compare against are
 * held in ScriptedState, so the steps depend on running in order.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/checks/SuiteRun.h"
#include "editor/scripted/ScriptedRun.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/vehicle/VehicleDataForm.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/ArticleStore.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "support/Files.h"
#include "support/JsonWriter.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view CarTag = "ARCHIVE_GPU";
constexpr std::string_view ArticleTag = "ARTICLE_ARCHIVE_GPU";
constexpr ScriptedGate Gate{"LCW", 2000, "Archive smoke timeout"};
// Car steps run from 0 to 11, so step 12 becomes index 0 of the article phase. A new car step
// needs this number raised with it, or it takes the place of the first article sub-step.
constexpr int CarSteps = 12;
// Splits the article index into a kind and a sub-step: index 19 is kind 19 / 8 = 2 and sub-step 19
// % 8 = 3.
constexpr int StepsPerKind = 8;
// The confirmation's archive button.
constexpr Vector2 ConfirmArchive{760.0f, 454.0f};

void Check(bool condition, std::string_view message) { ScriptedRun::Check(CarTag, condition, message); }

// "Archivar auto": the seventh button of the data panel.
Rectangle ArchiveButton()
{
    constexpr std::size_t Seventh = 6;
    Check(Seventh < VehicleDataForm::Bounds.size(), "data panel has no seventh button");
    return VehicleDataForm::Bounds[Seventh];
}

bool Contains(const std::vector<std::string>& items, const std::string& id)
{
    return std::find(items.begin(), items.end(), id) != items.end();
}

// Lists the regular files directly inside "assets", without descending into subfolders. A missing
// folder gives an empty list, which the later "still there" check then passes with nothing to
// compare.
std::vector<fs::path> AssetFiles(const LocalCatalogStore& catalog)
{
    std::vector<fs::path> files;
    const fs::path folder = catalog.DirectoryPath() / "assets";
    if (!fs::is_directory(folder)) return files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    return files;
}

// Compact JSON lets two articles be compared as strings whatever the layout of the file they were
// read from.
std::string Text(const NativeArticle& article) { return JsonWriter::Compact(article.Json().get()); }

// The article phase: eight sub-steps for each kind of the kind list, then the pass line.
MenuInput ArticleArchiveSmokeInput(CatalogEditorGame& game, int index)
{
    ScriptedState& s = game.Scripted();
    EditorContext& c = game.Context();
    EditorModes& modes = game.Modes();
    const std::size_t kindNumber = static_cast<std::size_t>(index / StepsPerKind);
    // One past the last kind ends the run, so the length of the kind list alone decides how many
    // rounds there are.
    if (kindNumber >= ArticleKinds::Kinds.size()) {
        SuiteRun::Pass("ARCHIVE_GPU_PASS: cars and all nine article editors, confirmation, cancel, return to catalog, "
                       "empty editor, preserved draft/asset recovery and dependency blocking. Temporary catalog only.");
        game.Exit();
        return MenuInput();
    }
    const std::string kind(ArticleKinds::Kinds[kindNumber]);
    // Appends the kind to the message, which is why the messages below end in a colon and a space.
    const auto check = [&](bool condition, std::string_view message) {
        ScriptedRun::Check(ArticleTag, condition, std::string(message) + kind);
    };
    const LocalCatalogStore& local = c.carModel->LocalStore();
    // Gives an empty string when no article is open, so comparing it with the stored draft text
    // fails if cancelling closed the draft.
    const auto openText = [&] {
        const NativeArticle* open = game.OpenArticle();
        return open ? Text(*open) : std::string();
    };
    switch (index % StepsPerKind) {
    case 0: {
        game.EnterArticleStudio();
        game.SelectArticleKind(static_cast<int>(kindNumber));
        // Cleared here so that finding it set in sub-step 5 shows that the archive itself went
        // back to the catalog.
        modes.catalogHomeOn = false;
        ArticleWorkspace& articles = game.ArticleModel();
        articles.Create(kind);
        game.RebuildArticle();
        game.SaveArticle();
        check(game.ArticleStudio().studioError.empty(), "fixture save: ");
        // Made after the save, so the draft differs from the stored article. Sub-step 5 looks for
        // this version in the trash, which a copy of the last saved one would not match.
        articles.Edit([](NativeArticle& article) { article.Description = "Unsaved draft retained by archive"; }, true);
        game.RebuildArticle();
        check(game.OpenArticle() != nullptr, "fixture open: ");
        s.archiveItemId = *game.OpenArticle()->Id;
        s.archiveJson = openText();
        s.archiveAssets = AssetFiles(local);
        break;
    }
    case 1: return ScriptedRun::Click(game.ArticleControl("archive"));
    case 2:
        check(game.ArticleStudio().archiveConfirmOpen, "article confirmation absent: ");
        return MenuInput::Cancelled();
    case 3:
        check(!game.ArticleStudio().archiveConfirmOpen && modes.articleStudioOpen && openText() == s.archiveJson,
              "cancel changed draft: ");
        return ScriptedRun::Click(game.ArticleControl("archive"));
    // The point is fixed, not looked up as the archive button is. If the confirmation's layout
    // moves, the click misses and sub-step 5 fails.
    case 4: return MenuInput::PointedAt(ConfirmArchive, true, true);
    case 5: {
        // Runs only when the article is gone but the studio is still open, a state the next check
        // does not expect.
        if (modes.articleStudioOpen && !game.OpenArticle()) game.RefreshReadiness(true);
        const std::string& id = s.archiveItemId;
        check(!modes.articleStudioOpen && modes.catalogHomeOn && !game.ArticleStudio().archiveConfirmOpen,
              "archive did not return to catalog: ");
        check(!Contains(game.BrowserItems(), id) && !game.BrowserRows().contains(id), "archived item visible: ");
        const fs::path trashed = ArticleStore(local).PathFor(id, "article-trash");
        // The trashed file is parsed and written out again before comparing, so only a difference
        // in content counts.
        check(fs::is_regular_file(trashed) && Text(NativeArticle::Parse(Files::ReadAllText(trashed))) == s.archiveJson,
              "archive lost current draft: ");
        // Tests the paths gathered before the archive. A file added since then goes unnoticed; one
        // removed fails.
        check(std::all_of(s.archiveAssets.begin(), s.archiveAssets.end(),
                          [](const fs::path& file) { return fs::is_regular_file(file); }),
              "archive removed assets: ");
        const ArticleStudioState& studio = game.ArticleStudio();
        check(!studio.articleSound && !studio.articleVoice && !studio.articleAudition,
              "archive left audition resources alive: ");
        c.pendingCapture = "archive-article-" + kind;
        break;
    }
    case 6:
        // Opens the studio again on the same kind to see that it comes up empty after the archive;
        // the last sub-step leaves it, so the next kind starts from outside.
        game.EnterArticleStudio();
        game.SelectArticleKind(static_cast<int>(kindNumber));
        modes.catalogHomeOn = false;
        check(!game.OpenArticle() && !game.ReadinessAvailable(), "empty editor offered content review: ");
        break;
    default: game.LeaveArticleStudio(); break;
    }
    return MenuInput();
}

} // namespace

MenuInput CatalogEditorGame::ArchiveSmokeInput()
{
    if (ScriptedRun::Holds(*this, Gate)) return MenuInput();
    EditorContext& c = context_;
    ScriptedState& s = *scripted_;
    EditorWorkspace& cars = *c.carModel;
    const LocalCatalogStore& local = cars.LocalStore();
    // Consume hands back the current step and moves the counter on, so no case has to advance it.
    const int step = ScriptedRun::Consume(s.archiveStep);
    const auto exists = [&](const std::string& id) { return Contains(cars.Vehicles(), id); };
    switch (step) {
    case 0: {
        s.archiveSourceId = cars.Selection().Vehicle;
        s.archiveItemId = cars.DuplicateVehicle();
        const LocalVehicle* duplicate = cars.Catalog().LocalVehicleOf(s.archiveItemId);
        Check(duplicate && duplicate->Mesh, "duplicate has no local document");
        // Kept because step 5 must find the mesh file after the car's own document has gone to the
        // trash.
        s.archiveMesh = *duplicate->Mesh;
        // Its source named in the migration: the duplicate replaces it in the catalog.
        LocalVehicle replacing = *duplicate;
        auto migration = JsonNode::Object();
        migration->Set("sourceId", s.archiveSourceId);
        replacing.Migration = std::move(migration);
        local.Save(replacing, Thumbnail(cars.Compose()));
        // The catalog has to be read again before selecting, since the migration just saved is
        // what makes the duplicate stand in for its source.
        cars.RefreshCatalog();
        cars.Select(s.archiveItemId);
        RebuildModel();
        RefreshBrowser();
        modes_.catalogHomeOn = false;
        OpenMetadata();
        // Step 5 expects the source to reappear, which proves something only if it was hidden at
        // this point.
        Check(BrowserRows().contains(s.archiveItemId) && !BrowserRows().contains(s.archiveSourceId),
              "fixture did not hide source");
        return ScriptedRun::Click(ArchiveButton());
    }
    case 1:
        Check(c.choiceDialog.IsOpen(), "archive confirmation missing");
        c.pendingCapture = "archive-confirm";
        break;
    case 2: return MenuInput::Cancelled();
    case 3:
        Check(modes_.formOpen && !c.choiceDialog.IsOpen() && exists(s.archiveItemId), "cancel archived the car");
        return ScriptedRun::Click(ArchiveButton());
    case 4: return ScriptedRun::Click(c.choiceDialog.Row(1));
    case 5: {
        Check(modes_.catalogHomeOn && !modes_.formOpen && !c.choiceDialog.IsOpen(),
              "confirmation did not return to catalog");
        const std::vector<std::string> items = BrowserItems();
        Check(!Contains(items, s.archiveItemId) && Contains(items, s.archiveSourceId),
              "catalog cache not refreshed after archive");
        Check(fs::is_regular_file(local.ItemPath(s.archiveItemId, "trash")), "archive not recoverable");
        Check(fs::is_regular_file(local.Asset(s.archiveMesh)), "archive removed assets");
        c.pendingCapture = "archive-complete";
        break;
    }
    case 6: {
        s.archiveItemId = cars.DuplicateVehicle();
        RebuildModel();
        RefreshBrowser();
        // Held in the scripted state, not in a local, because step 9 deletes this same pack to
        // release the car.
        ArticleWorkspace& packs = s.archivePacks.emplace(local.DirectoryPath(), garageFolder_);
        packs.Create("pack");
        packs.Edit(
            [&](NativeArticle& pack) {
                if (!pack.Links || !pack.Links->IsObject()) pack.Links = JsonNode::Object();
                // The link that must block the archive. No save is called on the pack here, so
                // step 8 relies on its draft being enough.
                pack.Links->Set("vehicle", s.archiveItemId);
            },
            true);
        modes_.catalogHomeOn = false;
        OpenMetadata();
        return ScriptedRun::Click(ArchiveButton());
    }
    // The same confirmation for both attempts: step 7 is to be refused because of the pack, step
    // 10 accepted once the pack is gone.
    case 7:
    case 10: return ScriptedRun::Click(c.choiceDialog.Row(1));
    case 8:
        // A refusal has to leave the form open with the reason in it and the car still listed, so
        // that step 9 can press the archive button again without reopening the form.
        Check(modes_.formOpen && !modes_.catalogHomeOn &&
                  form_.fields.formError.find("Usado por") != std::string::npos && exists(s.archiveItemId),
              "referenced car did not show recoverable error");
        c.pendingCapture = "archive-blocked";
        break;
    case 9:
        s.archivePacks->Delete();
        return ScriptedRun::Click(ArchiveButton());
    case 11:
        Check(modes_.catalogHomeOn && !modes_.formOpen && !Contains(BrowserItems(), s.archiveItemId),
              "ordinary local car archive failed");
        break;
    // Steps from 12 up belong to the articles; step 12 + 8 × 9 = 84 is the closing one for nine
    // kinds.
    default: return ArticleArchiveSmokeInput(*this, step - CarSteps);
    }
    return MenuInput();
}

} // namespace kitmoor
