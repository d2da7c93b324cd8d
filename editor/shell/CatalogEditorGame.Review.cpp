/*
 * Shows the author what is wrong with the local vehicles and articles marked "ready", and lets
 * them jump from a problem to the item behind it. OpenCatalogReview either hands over to the
 * cloud's publication step or takes a snapshot of issues into review_ and raises
 * modes_.catalogReview. ReviewInput and DrawCatalogReview then page through that snapshot, which
 * they do not recompute. They share the rectangles below, so a moved button or row stays clickable
 * where it is drawn.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/shell/EditorPalette.h"
#include "editor/shell/ReadinessPanel.h"
#include "shared/catalog/ArticleStore.h"

#include <string>
#include <vector>

namespace kitmoor {

namespace {

using Palette = EditorPalette;

constexpr int ReviewRows = 10;
constexpr Color ReviewFill{0x24, 0x1D, 0x37};
constexpr Color RowFill{0x15, 0x11, 0x26};
constexpr Rectangle BackButton{1050, 56, 170, 42};
constexpr Rectangle PreviousButton{60, 692, 180, 42};
constexpr Rectangle NextButton{1040, 692, 180, 42};
constexpr Rectangle ServerButton{365, 692, 550, 42};

// Rows are 39 high on a pitch of 46, which leaves 7 pixels between them where a click hits
// nothing. Row 9 starts at 198 + 46 * 9 = 612 and ends at 651, just above the page line at 657.
Rectangle ReviewRow(int i) { return Rectangle(60, 198 + 46 * i, 1160, 39); }

bool Pressed(const MenuInput& input, Rectangle rectangle)
{
    return input.Click && input.PointerPosition && rectangle.Contains(*input.PointerPosition);
}

} // namespace

// ---- The local review ------------------------------------------------------------------------------

bool CatalogEditorGame::ServerReviewAvailable() const
{
    const EditorCloud* cloud = Cloud();
    // A busy cloud counts as unavailable, so opening the review during another operation falls
    // back to the local list.
    return SharedAuthoring() && cloud && cloud->SignedIn() && !cloud->Busy();
}

void CatalogEditorGame::OpenCatalogReview()
{
    EditorWorkspace& cars = *context_.carModel;
    if (ServerReviewAvailable()) {
        // Both sliders end while their editors are still open, and Recover runs before those
        // editors close. This branch leaves catalogReview alone, so the local list is not raised
        // over the publication step.
        EndSlider();
        EndInteriorSlider();
        cars.Recover(true);
        if (modes_.interiorEditorOpen) CloseInteriorEditor();
        if (modes_.equipmentOpen) CloseVehicleEquipment();
        if (modes_.articleStudioOpen) LeaveArticleStudio();
        modes_.catalogHomeOn = true;
        RefreshBrowser();
        Cloud()->PrepareEditorPublication();
        return;
    }
    // Items with any status other than "ready" are left out, so unfinished drafts raise no
    // problems here.
    std::vector<LocalVehicle> vehicles;
    for (LocalVehicle& vehicle : cars.LocalStore().Load(true))
        if (vehicle.Status == "ready") vehicles.push_back(std::move(vehicle));
    std::vector<NativeArticle> articles;
    for (NativeArticle& article : ArticleStore(cars.LocalStore()).Load(true))
        if (article.Status == "ready") articles.push_back(std::move(article));
    ReviewState& v = review_;
    // reviewLines holds the message of each issue at the same index. Drawing reads the lines and
    // clicking reads the issues, so the two must be filled together.
    v.reviewIssues = CatalogReadiness::Details(vehicles, articles);
    v.reviewLines.clear();
    for (const CatalogReadiness::Issue& issue : v.reviewIssues) v.reviewLines.push_back(issue.Message);
    // A page kept from a longer earlier list could lie past the end of this one.
    v.reviewPage = 0;
    modes_.catalogReview = true;
}

void CatalogEditorGame::ReviewInput(const MenuInput& input)
{
    ReviewState& v = review_;
    // Availability is asked again at the press, because the cloud may have become busy or signed
    // out since the review opened.
    if (ServerReviewAvailable() && Pressed(input, ServerButton)) {
        modes_.catalogReview = false;
        Cloud()->PrepareEditorPublication();
        return;
    }
    // Confirm closes the review just as cancel does; a problem is opened only by clicking its row.
    if (input.CancelPressed || input.ConfirmPressed) {
        modes_.catalogReview = false;
        return;
    }
    for (int i = 0; i < ReviewRows; ++i) {
        // Page 2, row 3 gives index 23. With 23 issues the last index is 22, so that row is empty
        // and its click is ignored.
        const std::size_t index = static_cast<std::size_t>(v.reviewPage * ReviewRows + i);
        if (index >= v.reviewIssues.size() || !Pressed(input, ReviewRow(i))) continue;
        modes_.catalogReview = false;
        const std::string id = v.reviewIssues[index].Id;
        // With shared authoring the item opens later: the refresh must succeed first, and
        // ConsumeSharedChanges then opens it.
        if (SharedAuthoring()) RefreshCatalogInPlace(id);
        else OpenLocalItem(id);
        return;
    }
    const std::size_t lines = v.reviewLines.size();
    if (input.MoveX != 0) v.reviewPage = ReadinessPanel::StepPage(v.reviewPage, input.MoveX, lines, ReviewRows);
    if (Pressed(input, PreviousButton)) v.reviewPage = ReadinessPanel::StepPage(v.reviewPage, -1, lines, ReviewRows);
    if (Pressed(input, NextButton)) v.reviewPage = ReadinessPanel::StepPage(v.reviewPage, 1, lines, ReviewRows);
    if (Pressed(input, BackButton)) modes_.catalogReview = false;
}

void CatalogEditorGame::DrawCatalogReview()
{
    NativeUi& ui = *context_.ui;
    const ReviewState& v = review_;
    const std::size_t lines = v.reviewLines.size();
    const int pages = ReadinessPanel::PageCount(lines, ReviewRows);
    ui.Panel(Rectangle(35, 25, 1210, 735), ReviewFill, 18);
    Text("REVISIÓN DEL CATÁLOGO", 60.0f, 50.0f, 36.0f, Palette::Accent, true);
    ArticleButton(BackButton, "VOLVER", false, true);
    Text("Revisión local · Abrí un problema para corregir el artículo. Publicar requiere conexión.", 60.0f, 113.0f,
         15.0f, Palette::Focus);
    Text(std::to_string(lines) + " problemas de contenido · Esta revisión no publica cambios.", 60.0f, 151.0f, 14.0f,
         Palette::Muted);
    for (int i = 0; i < ReviewRows; ++i) {
        const std::size_t index = static_cast<std::size_t>(v.reviewPage * ReviewRows + i);
        if (index >= lines) break;
        ui.Panel(ReviewRow(i), RowFill, 8);
        Text(v.reviewLines[index], 76.0f, static_cast<float>(209 + 46 * i), 16.0f, Palette::Light, false, 1120.0f);
    }
    if (lines == 0)
        Text("Sin pendientes de contenido. Preparar publicación comprobará también archivos y versiones.", 60.0f,
             228.0f, 21.0f, Palette::Focus, false, 1140.0f);
    // reviewPage counts from 0, so with 3 pages the last is 2, and 2 + 1 < 3 turns the next button
    // off.
    ArticleButton(PreviousButton, "ANTERIOR", false, v.reviewPage > 0);
    ArticleButton(NextButton, "SIGUIENTE", false, v.reviewPage + 1 < pages);
    Center(ReviewPageLine(), Rectangle(260, 657, 760, 28), 12.0f, Palette::Muted);
    const EditorCloud* cloud = Cloud();
    // Signed out, the button is not drawn at all; signed in but busy, it is drawn with its
    // enabling condition false.
    if (SharedAuthoring() && cloud && cloud->SignedIn())
        ArticleButton(ServerButton, "PREPARAR PUBLICACIÓN DEL SERVIDOR", true, !cloud->Busy());
}

std::string CatalogEditorGame::ReviewPageLine() const
{
    const int pages = ReadinessPanel::PageCount(review_.reviewLines.size(), ReviewRows);
    return "Página " + std::to_string(review_.reviewPage + 1) + "/" + std::to_string(pages) +
           " · Flechas: navegar · Esc: volver";
}

} // namespace kitmoor
