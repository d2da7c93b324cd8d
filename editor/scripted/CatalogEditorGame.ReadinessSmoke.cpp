/*
 * Takes the readiness panel through the article editors, a car, its equipment, the interiors and a
 * publication preview, one step per call. Steps 0 to 5 give a nitro known problems, page through
 * them, follow one to its editor, solve them, and show that an edit brings the review issue back
 * and undo removes it. The steps from FirstKindStep on open one item of each article kind ahead of
 * the switch, which resumes at 15. Open editors and the step counter carry over between calls, so
 * each step relies on the screen its predecessor left.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/checks/ServiceTests.h"
#include "editor/checks/SuiteRun.h"
#include "editor/scripted/ScriptedRun.h"
#include "editor/scripted/ScriptedState.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/CatalogReadiness.h"
#include "shared/cloud/NativeCloudPanel.h"
#include "support/JsonWriter.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

namespace {

constexpr std::string_view Tag = "READINESS_GPU";
// Checks, then warm-up; the runner's time-out bounds a hang.
constexpr ScriptedGate Gate{"CW"};
// Fixed screen positions: if the layout moves, the press misses the button and the pagination
// check in step 2 fails.
constexpr Rectangle NextPage{274, 647, 146, 36};
// The interior editor's "DESHACER", which the badge must leave free.
constexpr Rectangle InteriorUndo{812, 25, 86, 44};
constexpr int TestDrive = 8;
// One step per article kind starts here, which leaves 6 to 14, nine kinds, before case 15 of the
// switch. With ten kinds the range would take step 15 and the car case would not run, so later
// cases must move when kinds are added.
constexpr int FirstKindStep = 6;

void Check(bool condition, std::string_view message) { ScriptedRun::Check(Tag, condition, message); }

MenuInput PressAt(float x, float y) { return MenuInput::PointedAt({x, y}, true, false); }

// Looks at the list as last refreshed; after an edit, RefreshReadiness has to run first or the
// answer is about the old content.
bool Lists(const ReadinessState& readiness, std::string_view code)
{
    return std::any_of(readiness.readinessIssues.begin(), readiness.readinessIssues.end(),
                       [&](const CatalogReadiness::Issue& issue) { return issue.Code == code; });
}

// The result counts from 0, while browser categories count from 1 for articles because category 0
// holds the cars; callers add 1. The check also keeps a missing kind from becoming an index past
// the end.
int KindIndex(std::string_view kind)
{
    const auto at = std::find(ArticleKinds::Kinds.begin(), ArticleKinds::Kinds.end(), kind);
    Check(at != ArticleKinds::Kinds.end(), "no article kind " + std::string(kind));
    return static_cast<int>(at - ArticleKinds::Kinds.begin());
}

// The content problems of the nitro under test, each one the panel must list.
void AddProblems(NativeArticle& article)
{
    article.Name = "blue lightsaber";
    article.Acquisition = "spyres";
    article.Price = 0;
    article.Emitters = JsonNode::Array();
    JsonPtr migration = JsonNode::Object();
    migration->Set("effectsNeedVisualReview", true);
    article.Migration = std::move(migration);
    JsonPtr links = JsonNode::Object();
    links->Set("sound", JsonNode::String("article-missing"));
    article.Links = std::move(links);
}

// Undoes the price, the emitters and the broken link. The review flag in Migration stays, because
// clearing it is the job of the review click in step 4. Pushing an emitter relies on the array
// that AddProblems put there.
void SolveProblems(NativeArticle& article)
{
    article.Price = 450;
    article.Emitters->Push(ArticleKinds::Defaults(ArticleKinds::EmitterFields()));
    article.Links = JsonNode::Object();
}

// Compact text of the open article, compared before and after typing to show that nothing changed.
// With no article open both sides would be empty and equal.
std::string ArticleJson(const ArticleWorkspace& articles)
{
    return articles.Current() ? JsonWriter::Compact(articles.Current()->Json().get()) : std::string();
}

} // namespace

MenuInput CatalogEditorGame::ReadinessSmokeInput()
{
    if (ScriptedRun::Holds(*this, Gate)) return MenuInput();
    EditorContext& c = context_;
    ScriptedState& s = *scripted_;
    const LocalCatalogStore& local = c.carModel->LocalStore();
    const int step = ScriptedRun::Consume(s.readinessStep);
    const auto closePanel = [this] { modes_.readinessOpen = false; };
    if (step >= FirstKindStep && step < FirstKindStep + static_cast<int>(ArticleKinds::Kinds.size())) {
        const std::string_view kind = ArticleKinds::Kinds[static_cast<std::size_t>(step - FirstKindStep)];
        closePanel();
        // The previous kind's article is still open in the studio, so it is left before another
        // category is chosen. Step 6 arrives with the studio already closed by step 5.
        if (modes_.articleStudioOpen) LeaveArticleStudio();
        ChooseCategory(step - FirstKindStep + 1);
        OpenBrowserItem(0);
        OpenReadiness();
        const NativeArticle* open = OpenArticle();
        // Compares the panel's title with the article just opened, so a panel still showing the
        // previous item fails.
        Check(open && open->Name && readiness_.readinessName == *open->Name, "wrong item state");
        c.pendingCapture = "readiness-" + std::string(kind);
        return MenuInput();
    }
    switch (step) {
    case 0: {
        // A separate workspace over the editor's own folders creates one article of each kind, so
        // that the kind steps have an item 0 to open. The browser has to be refreshed before it
        // can list them.
        ArticleWorkspace fixture(local.DirectoryPath(), garageFolder_);
        for (const std::string_view kind : ArticleKinds::Kinds) fixture.Create(kind);
        RefreshBrowser();
        ChooseCategory(KindIndex("nitro") + 1);
        OpenBrowserItem(0);
        ArticleModel().Edit(AddProblems, true);
        RebuildArticle();
        OpenReadiness();
        // Several issues are needed here because step 1 presses the next-page button and step 2
        // expects to be on page 1, the second page.
        Check(readiness_.readinessIssues.size() >= 5, "issues missing");
        c.pendingCapture = "readiness-problems";
        break;
    }
    case 1: return ScriptedRun::Click(NextPage);
    case 2:
        Check(readiness_.readinessPage == 1, "pagination failed");
        s.readinessArticle = ArticleJson(ArticleModel());
        // Typed while the panel is open over the article: the character must not reach the article
        // beneath.
        TextInput(U'x');
        Check(ArticleJson(ArticleModel()) == s.readinessArticle, "modal leaked typing");
        c.pendingCapture = "readiness-next-page";
        break;
    case 3: {
        const auto& issues = readiness_.readinessIssues;
        const auto presentation = std::find_if(issues.begin(), issues.end(),
                                               [](const CatalogReadiness::Issue& issue) { return issue.Code == "presentation"; });
        Check(presentation != issues.end(), "no presentation issue to correct");
        // Passes a copy, since presentation points into readinessIssues and would dangle if the
        // list were rebuilt during the call.
        CorrectReadiness(CatalogReadiness::Issue(*presentation));
        const NativeArticle* open = OpenArticle();
        // Following an issue may only navigate: the panel closes and tab 1 opens, but the
        // presentation must still be waiting for review.
        Check(!modes_.readinessOpen && article_.articleTab == 1 && open && CatalogReadiness::PresentationPending(*open),
              "review navigation silently confirmed review");
        c.pendingCapture = "readiness-effect-target";
        break;
    }
    case 4: {
        ArticleModel().Edit(SolveProblems, true);
        RebuildArticle();
        // The review is clicked after the content is solved, because a change to reviewed content
        // makes the presentation issue return, as step 5 shows. Saving follows, so that the
        // article is no longer dirty when checked.
        const Vector2 review = ScriptedRun::Centre(ArticleControl("review"));
        ArticleClick(review.X, review.Y);
        SaveArticle();
        RefreshReadiness(true);
        OpenReadiness();
        Check(readiness_.readinessIssues.empty() && !ArticleModel().Dirty(), "save/review did not resolve issues");
        c.pendingCapture = "readiness-complete";
        break;
    }
    case 5:
        closePanel();
        // An otherwise harmless change to reviewed content. It is undone rather than saved, so the
        // issue must go away without a second review.
        ArticleModel().Edit([](NativeArticle& article) { article.Audio->Set("volume", 0.123f); }, true);
        RebuildArticle();
        RefreshReadiness(true);
        Check(Lists(readiness_, "presentation"), "changing reviewed content stayed green");
        ArticleModel().Undo();
        RebuildArticle();
        RefreshReadiness(true);
        Check(!Lists(readiness_, "presentation"), "undo failed to restore review state");
        LeaveArticleStudio();
        break;
    case 15:
        closePanel();
        LeaveArticleStudio();
        ChooseCategory(0);
        OpenBrowserItem(0);
        // The car checks run on a duplicate; the model and browser are rebuilt before the panel
        // opens so that they follow the new selection.
        c.carModel->DuplicateVehicle();
        RebuildModel();
        RefreshBrowser();
        OpenReadiness();
        Check(Lists(readiness_, "thumbnail"), "car checks missing");
        c.pendingCapture = "readiness-car";
        break;
    case 16:
        closePanel();
        Check(!ReadinessBadge().Intersects(Bounds(TestDrive)), "car badge overlaps test drive");
        c.pendingCapture = "readiness-car-header";
        break;
    case 17:
        closePanel();
        OpenVehicleEquipment();
        c.pendingCapture = "readiness-equipment-header";
        break;
    case 18:
        OpenReadiness();
        c.pendingCapture = "readiness-equipment";
        break;
    case 19:
        closePanel();
        CloseVehicleEquipment();
        OpenInteriorEditor();
        Check(!ReadinessBadge().Intersects(InteriorUndo), "interior badge overlaps undo");
        c.pendingCapture = "readiness-interiors-header";
        break;
    case 20:
        OpenReadiness();
        c.pendingCapture = "readiness-interiors";
        break;
    case 21: return MenuInput::Cancelled();
    case 22:
        // The cancel returned by step 21 must close the panel alone and leave the interior editor
        // beneath it open.
        Check(!modes_.readinessOpen && modes_.interiorEditorOpen, "Escape escaped editor instead of detail");
        CloseInteriorEditor();
        signInCheckPending_ = false;
        // The old panel is disposed before its pointer is replaced by the preview panel, which the
        // following steps drive directly.
        if (c.cloudPanel) c.cloudPanel->Dispose();
        c.cloudPanel = ServiceTests::PublicationPreview(local.DirectoryPath(), true);
        break;
    case 23:
        // The step has already been consumed, so Wait gets the counter to let this step come round
        // again until the panel is idle.
        if (c.cloudPanel->Busy()) return ScriptedRun::Wait(s.readinessStep);
        c.cloudPanel->Update(PressAt(960.0f, 190.0f));
        c.pendingCapture = "readiness-publication-source";
        break;
    case 24: c.cloudPanel->Update(PressAt(800.0f, 256.0f)); break;
    case 25:
        // The press in step 24 must lead from the publication list to an open readiness panel.
        // Either issue code is accepted as proof that the problem came along.
        Check(modes_.readinessOpen && (Lists(readiness_, "server-check") || Lists(readiness_, "thumbnail")),
              "publication issue lost when opening editor");
        c.pendingCapture = "readiness-from-publication";
        break;
    case 26:
        SuiteRun::Pass("READINESS_GPU_PASS: all editors, issue pagination, exact correction route, explicit review, "
                       "save, live edit, undo and modal isolation.");
        Exit();
        break;
    default: break;
    }
    return MenuInput();
}

} // namespace kitmoor
