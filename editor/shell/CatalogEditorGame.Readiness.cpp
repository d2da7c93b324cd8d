/*
 * Computes, shows and acts on the list of content problems for the item open in the editor.
 * RefreshReadiness builds a document from the live copy, unsaved edits included, and works out the
 * issues again when its change key differs from the stored one; the result sits in readiness_ for
 * input and drawing to read. HandleReadiness opens the panel, pages through it and sends a chosen
 * issue to the correction methods, while DrawReadiness paints the badge and, when open, the panel.
 * Both take their buttons from ReadinessControls, and both stop early when ReadinessAvailable is
 * false.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/shell/EditorPalette.h"
#include "editor/shell/ReadinessDelivery.h"
#include "editor/shell/ReadinessPanel.h"
#include "shared/catalog/ArticleKinds.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace kitmoor {

namespace {

using Palette = EditorPalette;
using Issue = CatalogReadiness::Issue;

constexpr std::int64_t RefreshMilliseconds = 250;
constexpr Color BadgeFill{23, 21, 38};
constexpr Color Ready{119, 226, 169};
constexpr Color Dim{0x15, 0x11, 0x26};
constexpr Color PanelFill{33, 29, 50};
constexpr Color CardFrame{64, 58, 84};
constexpr Rectangle CloseButton{1024, 55, 140, 38};
constexpr Rectangle PreviousButton{116, 647, 146, 36};
constexpr Rectangle NextButton{274, 647, 146, 36};
constexpr Rectangle OpenDataButton{186, 470, 350, 38};
constexpr Rectangle SaveButton{116, 704, 380, 44};
constexpr Rectangle ReviewButton{782, 704, 382, 44};

std::int64_t SteadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool Pressed(const MenuInput& input, Rectangle rectangle)
{
    return input.Click && input.PointerPosition && rectangle.Contains(*input.PointerPosition);
}

} // namespace

// ---- Where the panel shows ------------------------------------------------------------------------

Rectangle CatalogEditorGame::ReadinessBadge() const
{
    return ReadinessPanel::Badge(modes_.interiorEditorOpen, modes_.articleStudioOpen || modes_.equipmentOpen);
}

// True when there is an open item to judge and nothing else has taken over the screen. With the
// article studio open a current article is required; otherwise the home must be off. The cloud
// panel blocks only while it is visible with a comparison or review, so its other views do not.
bool CatalogEditorGame::ReadinessAvailable() const
{
    const EditorModes& m = modes_;
    if (m.articleStudioOpen) {
        if (!articleWorkspace_ || !articleWorkspace_->Current()) return false;
    } else if (m.catalogHomeOn) {
        return false;
    }
    if (m.driveActive || m.catalogReview) return false;
    const NativeCloudPanel* panel = context_.cloudPanel.get();
    return !(panel && panel->Visible() && (panel->ComparisonOpen() || panel->ReviewOpen()));
}

bool CatalogEditorGame::ReadinessUnobstructed() const
{
    const EditorModes& m = modes_;
    return !(m.formOpen || m.closeConfirm || m.categoryPickerOpen || context_.choiceDialog.IsOpen() ||
             m.comparisonPickerOpen || m.articleField >= 0 || article_.textField || article_.archiveConfirmOpen ||
             m.numberField >= 0 || m.interiorField >= 0);
}

void CatalogEditorGame::UseReadinessClock(std::function<std::int64_t()> now) { readiness_.clock = std::move(now); }

// ---- The computation ------------------------------------------------------------------------------

void CatalogEditorGame::RefreshReadiness(bool force)
{
    ReadinessState& r = readiness_;
    // A publication review's issues arrived for the item: they are not part of the change key.
    if (std::exchange(readinessStale_, false)) {
        // Forcing only skips the time check. The key has to go as well, or an unchanged document
        // would stop at the key comparison below and leave the new issues out.
        r.readinessKey.reset();
        force = true;
    }
    const std::int64_t now = r.clock ? r.clock() : SteadyMilliseconds();
    // Limits unforced calls to one run per 250 ms: after a run at 1000, a call at 1249 returns and
    // one at 1250 goes on. Without a key there is no result yet, so the wait is skipped.
    if (!force && r.readinessKey && now - r.readinessRefreshed < RefreshMilliseconds) return;
    r.readinessRefreshed = now;
    ++r.computations;

    const EditorWorkspace& cars = *context_.carModel;
    const std::string id = CurrentItemId();
    const bool studio = modes_.articleStudioOpen;
    const NativeArticle* article = studio && articleWorkspace_ && articleWorkspace_->Current()
                                       ? &*articleWorkspace_->Current()
                                       : nullptr;
    std::optional<LocalVehicle> vehicle;
    if (!studio) {
        if (const LocalVehicle* local = cars.Catalog().LocalVehicleOf(id)) {
            vehicle = *local;
            // The stored vehicle is copied and given the calibration now being edited, so the
            // issues reflect unsaved changes without touching the catalog's own record.
            vehicle->Calibration = cars.Document().Current();
        }
    }
    JsonPtr document = article ? article->Json() : vehicle ? vehicle->Json() : nullptr;
    const std::string error = studio ? ReadinessStudioError() : std::string();

    std::string key = ReadinessPanel::ChangeKey(id, document.get(), error);
    // An empty optional equals no string, so the first pass continues. Otherwise an equal key
    // means the same item, document and studio error, and the stored results still hold.
    if (key == r.readinessKey) return;
    r.readinessKey = std::move(key);
    r.readinessDocument = std::move(document);
    r.readinessName = article ? article->Name.value_or("")
                      : vehicle ? vehicle->Name
                                : cars.Catalog().ItemName(0, id).value_or(id);
    r.readinessStatus = article ? article->Status : vehicle ? vehicle->Status : "base";

    std::vector<Issue> details;
    if (r.readinessDocument) {
        // The store is read only while readinessCars is empty, so later edits that change the key
        // reuse the loaded cars instead of loading them again.
        if (!r.readinessCars) r.readinessCars = cars.LocalStore().Load(true);
        std::vector<LocalVehicle> vehicles;
        vehicles.reserve(r.readinessCars->size() + 1);
        // The open item's stored copy is left out and the live one appended, so the checks see its
        // ID once and with the current edits. Articles below are treated the same way.
        for (const LocalVehicle& car : *r.readinessCars)
            if (car.Id != id) vehicles.push_back(car);
        if (vehicle) vehicles.push_back(*vehicle);
        std::vector<NativeArticle> articles;
        articles.reserve(BrowserArticles().size() + 1);
        for (const NativeArticle& other : BrowserArticles())
            if (!article || other.Id != article->Id) articles.push_back(other.Clone());
        if (article) articles.push_back(article->Clone());
        details = CatalogReadiness::Details(vehicles, articles, id);
    }
    const auto reviewed = reviewedIssues_.find(id);
    r.readinessIssues = ReadinessPanel::Compose(std::move(details), id, error,
                                                reviewed != reviewedIssues_.end() ? reviewed->second
                                                                                  : std::vector<std::string>());
    // A correction may shorten the list while a later page is showing, so the page is brought back
    // into range.
    r.readinessPage = ReadinessPanel::ClampPage(r.readinessPage, r.readinessIssues.size());
}

std::string CatalogEditorGame::ReadinessStudioError() const { return article_.studioError; }

// ---- Opening, input and corrections ---------------------------------------------------------------

void CatalogEditorGame::OpenReadiness()
{
    if (!ReadinessAvailable()) {
        modes_.readinessOpen = false;
        return;
    }
    // Drags and camera movement are ended before the panel opens, because HandleReadiness claims
    // the input from then on. Setting the zoom target to the current zoom stops a change that is
    // still under way.
    EndSlider();
    EndInteriorSlider();
    if (articleWorkspace_) {
        articleWorkspace_->GestureOpen = false;
        articleWorkspace_->GestureRecorded = false;
    }
    EndStudioDrags();
    studioCamera_.Stop();
    equipmentCamera_.Stop();
    studio_.camera.Zoom.Target = studio_.camera.Zoom.Current;
    DropPendingFile();
    readiness_.readinessPage = 0;
    RefreshReadiness(true);
    modes_.readinessOpen = true;
}

std::vector<CatalogEditorGame::ReadinessControl> CatalogEditorGame::ReadinessControls() const
{
    using Kind = ReadinessControl::Kind;
    // Builds the button list afresh from the current page and issues, in the order in which
    // presses are tested. Shown matters to drawing alone, and IssueIndex is -1 for buttons not
    // tied to an issue.
    const ReadinessState& r = readiness_;
    const std::size_t count = r.readinessIssues.size();
    const int page = r.readinessPage;
    std::vector<ReadinessControl> controls;
    controls.push_back({Kind::Close, CloseButton, "CERRAR · ESC", false, true, -1});
    // The page buttons take presses always; they show only when there is more than one page.
    const bool pages = count >= 4;
    controls.push_back({Kind::Previous, PreviousButton, "ANTERIOR", false, page > 0, -1, pages});
    controls.push_back({Kind::Next, NextButton, "SIGUIENTE", false,
                        static_cast<std::size_t>(page + 1) * ReadinessPanel::PageSize < count, -1, pages});
    if (count == 0 && r.readinessStatus != "ready" && r.readinessStatus != "base")
        controls.push_back({Kind::OpenData, OpenDataButton, "ABRIR DATOS DEL ARTÍCULO", false, true, -1,
                            r.readinessDocument != nullptr});
    if (r.readinessDocument) controls.push_back({Kind::Save, SaveButton, SaveLabel(), true, true, -1});
    if (SharedAuthoring())
        controls.push_back({Kind::Review, ReviewButton, "REVISAR PUBLICACIÓN · F7", false, true, -1});
    for (int i = 0; i < ReadinessPanel::PageSize; ++i) {
        // The page offset turns a row into an index in the whole list: with 3 rows a page, row 1
        // of page 2 is index 7, which the user sees as number 8.
        const std::size_t index = static_cast<std::size_t>(page * ReadinessPanel::PageSize + i);
        if (index >= count) break;
        controls.push_back({Kind::Issue, ReadinessAction(i), ReadinessDelivery::Action(r.readinessIssues[index].Code),
                            false, true, static_cast<int>(index)});
    }
    return controls;
}

// Returns whether the panel used the input. While open it returns true even when no button was
// hit, so the caller can keep that input from the editor beneath. Closed, it reacts only to F6 or
// a press on the badge, and not while a form or dialog is in the way.
bool CatalogEditorGame::HandleReadiness(const MenuInput& input, bool f6, bool f7)
{
    if (!ReadinessAvailable()) {
        modes_.readinessOpen = false;
        return false;
    }
    if (!modes_.readinessOpen) {
        if (!ReadinessUnobstructed() || !(f6 || Pressed(input, ReadinessBadge()))) return false;
        OpenReadiness();
        return true;
    }
    // Recomputed before any press is matched, so the indexes in the buttons belong to the issues
    // now in the list.
    RefreshReadiness(true);
    ReadinessState& r = readiness_;
    if (input.CancelPressed || f6) {
        modes_.readinessOpen = false;
        return true;
    }
    if (f7 && SharedAuthoring()) {
        modes_.readinessOpen = false;
        OpenCatalogReview();
        return true;
    }
    if (input.MoveX != 0) r.readinessPage = ReadinessPanel::StepPage(r.readinessPage, input.MoveX, r.readinessIssues.size());
    for (const ReadinessControl& control : ReadinessControls()) {
        if (!Pressed(input, control.Bounds)) continue;
        using Kind = ReadinessControl::Kind;
        switch (control.Action) {
        case Kind::Close: modes_.readinessOpen = false; break;
        case Kind::Previous:
        case Kind::Next:
            r.readinessPage = ReadinessPanel::StepPage(r.readinessPage, control.Action == Kind::Next ? 1 : -1,
                                                       r.readinessIssues.size());
            break;
        case Kind::OpenData: CorrectReadiness({CurrentItemId(), "", "data", 0}); break;
        case Kind::Save:
            modes_.readinessOpen = false;
            SaveReadinessItem();
            break;
        case Kind::Review:
            modes_.readinessOpen = false;
            OpenCatalogReview();
            break;
        // Passed as a copy: the correction takes a reference, and one into readinessIssues would
        // dangle if the list were rebuilt while it ran.
        case Kind::Issue: CorrectReadiness(Issue(r.readinessIssues[static_cast<std::size_t>(control.IssueIndex)])); break;
        }
        // Leaves the loop after the first button hit, since the breaks above only leave the
        // switch. Going on would test the same click against controls built for the earlier page.
        break;
    }
    return true;
}

void CatalogEditorGame::SaveReadinessItem()
{
    if (modes_.articleStudioOpen) SaveArticle();
    else SaveAuto();
}

// Sends an issue to the place where it can be corrected. The panel closes first, and a car editor
// that is in the way is closed before another one opens. The help text is set as the notice last,
// so a message set while the route runs does not replace it.
void CatalogEditorGame::CorrectReadiness(const CatalogReadiness::Issue& issue)
{
    modes_.readinessOpen = false;
    if (modes_.articleStudioOpen) return CorrectArticleReadiness(issue);
    using Route = ReadinessPanel::CarRoute;
    switch (ReadinessPanel::CarCorrection(issue.Code)) {
    case Route::Review: OpenCatalogReview(); break;
    case Route::Save: SaveAuto(); break;
    case Route::Equipment:
        if (modes_.interiorEditorOpen) CloseInteriorEditor();
        if (!modes_.equipmentOpen) OpenVehicleEquipment();
        // Usable slots count from 1; with 0 the issue is tied to none and the row selection is
        // left alone.
        if (issue.Slot >= 1) SelectEquipmentRow(issue.Slot);
        break;
    case Route::DataForm:
        if (modes_.interiorEditorOpen) CloseInteriorEditor();
        if (modes_.equipmentOpen) CloseVehicleEquipment();
        OpenMetadata();
        break;
    }
    context_.carModel->Notice(ReadinessDelivery::Help(issue.Code));
}

void CatalogEditorGame::CorrectArticleReadiness(const CatalogReadiness::Issue& issue)
{
    using Route = ReadinessPanel::ArticleRoute;
    const std::string kind(ArticleKind());
    switch (ReadinessPanel::ArticleCorrection(issue.Code)) {
    case Route::Review: OpenCatalogReview(); break;
    case Route::Save: SaveReadinessItem(); break;
    case Route::DataTab: SetArticleTab(ArticleTab::Data); break;
    case Route::ParticleModel:
        SelectModelLayer();
        SetArticleTab(ReadinessPanel::EffectTab(kind));
        break;
    case Route::EffectTab: SetArticleTab(ReadinessPanel::EffectTab(kind)); break;
    case Route::KeepTab: break;
    }
    ArticleModel().SetNotice(ReadinessDelivery::Help(issue.Code));
}

// Selects the first layer that has the model shape but no model. If layer 0 has another shape,
// layer 1 has its model and layer 2 lacks one, index 2 is chosen. When none qualifies the
// selection stays as it was.
void CatalogEditorGame::SelectModelLayer()
{
    const NativeArticle* article = OpenArticle();
    if (!article || !article->Emitters || !article->Emitters->IsArray()) return;
    const JsonNode& layers = *article->Emitters;
    for (std::size_t i = 0; i < layers.Count(); ++i) {
        const JsonNode* layer = layers.At(i);
        if (!layer || !layer->IsObject()) continue;
        if (ArticleKinds::F(layer, "shape", 0.0f) == static_cast<float>(ArticleStudioRules::ModelShape) &&
            !layer->Get("model")) {
            article_.selectedLayer = static_cast<int>(i);
            return;
        }
    }
}

// ---- Drawing --------------------------------------------------------------------------------------

void CatalogEditorGame::ReadinessText(std::string_view text, float x, float y, float width, Color color, float size)
{
    const NativeUi& ui = *context_.ui;
    // Line height is one and a half times the size, cut to a whole number: size 12 gives 18, and
    // size 11 gives 16.5, cut to 16.
    const float step = static_cast<float>(static_cast<int>(size * 1.5f));
    std::string line;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        const std::string_view word = text.substr(start, end - start);
        start = end + 1;
        std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
        // A word too wide for the line is still accepted when the line is empty, since words are
        // not split; without this an empty line would be drawn before it.
        if (line.empty() || ui.Measure(candidate, size) <= width) {
            line = std::move(candidate);
            continue;
        }
        Text(line, x, y, size, color);
        y += step;
        line = std::string(word);
    }
    if (!line.empty()) Text(line, x, y, size, color);
}

void CatalogEditorGame::DrawReadiness()
{
    if (!ReadinessAvailable() || !(modes_.readinessOpen || ReadinessUnobstructed())) return;
    // Unforced because drawing may come round far more often than every 250 ms; the stored result
    // serves in between.
    RefreshReadiness(false);
    NativeUi& ui = *context_.ui;
    const ReadinessState& r = readiness_;
    const bool document = r.readinessDocument != nullptr;
    const std::size_t count = r.readinessIssues.size();
    const Color tone = !document ? Palette::Muted : count == 0 ? Ready : Palette::Accent;

    const Rectangle badge = ReadinessBadge();
    Framed(badge, BadgeFill, tone, 9);
    Center(ReadinessPanel::BadgeText(document, count), Rectangle(badge.X, 22, 244, 20), 13.0f, tone);
    Center("VER ESTADO Y DETALLES · F6", Rectangle(badge.X, 43, 244, 16), 9.0f, Palette::Muted);
    if (!modes_.readinessOpen) return;

    ui.Panel(Rectangle(0, 0, RenderSurface::LogicalWidth, RenderSurface::LogicalHeight), Dim * 0.94f, 0);
    Framed(Rectangle(90, 32, 1100, 740), PanelFill, CardFrame, 18);
    Text("ESTADO DEL ARTÍCULO", 116.0f, 53.0f, 27.0f, Palette::Light, true, 840.0f);
    Text(r.readinessName, 116.0f, 94.0f, 19.0f, Palette::Focus, false, 1030.0f);
    Text(ReadinessPanel::Summary(document, count), 116.0f, 132.0f, 21.0f, tone, true, 1020.0f);
    Text(document ? "Revisión de la copia abierta, incluidos tus cambios locales. No confirma que esté publicada."
                  : "Duplicá el recurso para crear un artículo propio y revisar su publicación.",
         116.0f, 166.0f, 12.0f, Palette::Muted);

    if (document) {
        const std::string id = CurrentItemId();
        const EditorCloud* cloud = Cloud();
        // The workspace can be dereferenced here because ReadinessAvailable returned true, which
        // with the studio open requires a current article.
        const bool dirty = modes_.articleStudioOpen ? articleWorkspace_->Dirty() : context_.carModel->CurrentDirty();
        const bool saving = cloud && cloud->Busy() && cloud->BusyItem() == id;
        const bool conflict = cloud && cloud->InConflict(id);
        const auto& rows = BrowserRows();
        const auto row = rows.find(id);
        const bool synced = row != rows.end() && row->second.Synced == true;
        // Without a cloud the answer is unknown, and the empty optional keeps that apart from a
        // known mismatch.
        const std::optional<bool> published =
            cloud ? cloud->PublishedMatches(id, *r.readinessDocument) : std::nullopt;
        Text("GUARDADO", 116.0f, 204.0f, 11.0f, Palette::Focus);
        ReadinessText(ReadinessDelivery::Saved(dirty, saving, SaveError(), conflict, synced), 238.0f, 201.0f, 898.0f,
                      Palette::Light, 12.0f);
        Text("PUBLICACIÓN", 116.0f, 249.0f, 11.0f, Palette::Focus);
        ReadinessText(ReadinessDelivery::Published(dirty, published, r.readinessStatus), 238.0f, 246.0f, 898.0f,
                      Palette::Light, 12.0f);
    }

    for (int i = 0; i < ReadinessPanel::PageSize; ++i) {
        const std::size_t index = static_cast<std::size_t>(r.readinessPage * ReadinessPanel::PageSize + i);
        if (index >= count) break;
        const Issue& issue = r.readinessIssues[index];
        const float top = static_cast<float>(100 * i);
        ui.Panel(Rectangle(115, 301 + 100 * i, 1050, 92), CardFrame, 10);
        ui.Panel(Rectangle(116, 302 + 100 * i, 1048, 90), BadgeFill, 9);
        ReadinessText(std::to_string(index + 1) + ". " + std::string(ReadinessPanel::Shown(issue.Message, r.readinessName)),
                      132.0f, 314.0f + top, 650.0f, Palette::Accent, 14.0f);
        ReadinessText(ReadinessDelivery::Help(issue.Code), 132.0f, 345.0f + top, 650.0f, Palette::Light, 11.0f);
    }
    if (count == 0 && document) {
        ui.Icon("check", Rectangle(130, 324, 36, 36), Ready);
        Text("Las comprobaciones de contenido de este artículo están completas.", 186.0f, 328.0f, 17.0f, Ready, false,
             930.0f);
        ReadinessText("Revisá también su aspecto y sonido en la vista previa. Guardá el borrador y usá Publicación "
                      "para validar los archivos y vínculos del catálogo compartido antes de enviarlo al juego.",
                      186.0f, 367.0f, 880.0f, Palette::Light, 15.0f);
    }
    // A fourth issue is the first to need a second page; 7 issues give 9 / 3 = 3 pages.
    if (count >= 4)
        Text("Página " + std::to_string(r.readinessPage + 1) + " de " + std::to_string((count + 2) / 3) +
                 " · Flechas izquierda / derecha",
             450.0f, 658.0f, 12.0f, Palette::Muted, false, 680.0f);
    for (const ReadinessControl& control : ReadinessControls())
        if (control.Shown) ArticleButton(control.Bounds, control.Label, control.Primary, control.Enabled);
}

} // namespace kitmoor
