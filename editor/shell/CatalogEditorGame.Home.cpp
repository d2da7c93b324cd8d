/*
 * Runs and draws the catalog home: the category picker, the item cards, the actions dialog for one
 * item and the bar shown during a refresh. Input methods change home_ and modes_, and the draw
 * methods read the same state, sharing rectangle helpers such as CategoryBox so that what is drawn
 * is what can be clicked. Opening the dialog captures the item's row and data lines; from then on
 * actionState decides how input, activation and drawing treat it. Archiving, restoring and
 * duplicating end in RefreshBrowser so the cards follow. Category 0 holds cars, and higher numbers
 * hold articles.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/shell/ControlIds.h"
#include "editor/shell/EditorPalette.h"
#include "editor/shell/Refusal.h"
#include "framework/graphics/GraphicsDevice.h"
#include "shared/catalog/ArticleStore.h"
#include "support/Errors.h"
#include "support/Files.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

using Palette = EditorPalette;

constexpr Color Background = Palette::Dark;
constexpr Color PanelFill = Palette::Fill;
constexpr Color Hover = Palette::ButtonFrame;
constexpr Rectangle DriveButton{854, 27, 244, 40};
constexpr Rectangle PickerClose{870, 143, 68, 36};
constexpr Rectangle ActionsClose{840, 235, 40, 35};
constexpr Rectangle DataClose{1090, 113, 40, 35};
constexpr Rectangle DataPrevious{270, 647, 170, 39};
constexpr Rectangle DataNext{840, 647, 170, 39};
constexpr const char* ExistsAgain = "Ya existe un artículo con ese ID; no se sobrescribió.";

// These numbers are kept as plain ints in home_.actionState and home_.actionSelection. ListAction
// values double as positions in the six-label list of ActionLabels, so the enum and that list must
// change together: index 4 is drawn as the compare entry and also runs CompareRecover.
enum ActionState : int { ActionList = 0, DataView = 1, ArchiveConfirm = 2, Archived = 3 };
enum ListAction : int { DuplicateDraft = 0, ViewData = 1, ArchiveLocally = 2, Back = 3, CompareRecover = 4, Publish = 5 };

bool Pressed(const MenuInput& input, Rectangle rectangle)
{
    return input.Click && input.PointerPosition && rectangle.Contains(*input.PointerPosition);
}

int Sign(int value) { return (value > 0) - (value < 0); }

// Gives the button texts for a dialog state, and through their count also the range in which the
// selection wraps. ArchiveConfirm and Archived have two entries, where position 0 does the work
// and position 1 backs out. Other states get the full list, DataView included, which is why the
// callers deal with DataView before asking for labels.
std::vector<std::string_view> ActionLabels(int state)
{
    if (state == ArchiveConfirm) return {"ARCHIVAR EN ESTE EQUIPO", "CANCELAR"};
    if (state == Archived) return {"DESHACER ARCHIVADO", "VOLVER AL CATÁLOGO"};
    return {"DUPLICAR COMO BORRADOR", "VER DATOS", "ARCHIVAR LOCALMENTE", "VOLVER", "COMPARAR / RECUPERAR",
            "PUBLICAR ARTÍCULO"};
}

} // namespace

// ---- Category picker ------------------------------------------------------------------------------

Rectangle CatalogEditorGame::CategoryBox(int i)
{
    // Two columns, filled left to right and then down: the remainder picks the column and the
    // quotient the row. Box 3 lands at x = 336 + 310 = 646 and y = 205 + 86 = 291.
    return {336 + (i % 2) * 310, 205 + (i / 2) * 86, 296, 72};
}

// Switches the home to a category from a clean start. Query, filter and page are reset because
// they described the previous list, whose later pages may not exist in the new one; the sort order
// is left alone. RefreshBrowser comes last so that it runs with the new category and cleared
// filters in place.
void CatalogEditorGame::ChooseCategory(int category)
{
    if (modes_.articleStudioOpen) LeaveArticleStudio();
    home_.browserCategory = category;
    modes_.categoryPickerOpen = false;
    home_.searchQuery.clear();
    home_.browserPage = 0;
    home_.browserFilter = 0;
    modes_.searchActive = false;
    context_.focusId = ControlId::CategoryPicker;
    modes_.catalogHomeOn = true;
    RefreshBrowser();
}

// Handles one round of input in a fixed order: cancel, movement, close button, boxes, confirm. A
// click on a box picks that box whatever is highlighted, while confirm picks the highlight after
// this call's movement has been applied.
void CatalogEditorGame::CategoryInput(const MenuInput& input)
{
    constexpr int Last = ControlId::CategoryCount - 1;
    if (input.CancelPressed) {
        modes_.categoryPickerOpen = false;
        return;
    }
    int& highlight = home_.categoryHighlight;
    // A vertical step counts for two because a row holds two boxes. From 1, moving right gives 2,
    // the first box of the next row; from 0, moving up gives -2, which the clamp returns to 0.
    highlight = std::clamp(highlight + Sign(input.MoveX) + 2 * Sign(input.MoveY), 0, Last);
    if (Pressed(input, PickerClose)) {
        modes_.categoryPickerOpen = false;
        return;
    }
    for (int i = 0; i <= Last; ++i)
        if (Pressed(input, CategoryBox(i))) return ChooseCategory(i);
    if (input.ConfirmPressed) ChooseCategory(highlight);
}

void CatalogEditorGame::DrawCategoryPicker()
{
    NativeUi& ui = *context_.ui;
    ui.Panel(Rectangle(0, 0, RenderSurface::LogicalWidth, RenderSurface::LogicalHeight), Background * 0.88f, 0);
    ui.Panel(Rectangle(310, 117, 660, 570), PanelFill, 22);
    Text("ELEGÍ UNA CATEGORÍA", 337.0f, 150.0f, 29.0f, Palette::Light, true, 525.0f);
    ui.Button(PickerClose, "X", false, false, true);
    for (int i = 0; i < ControlId::CategoryCount; ++i) {
        const Rectangle r = CategoryBox(i);
        const bool lit = home_.categoryHighlight == i;
        ui.Panel(r, lit ? Palette::Accent : Background, 12);
        Text(EditorControls::CategoryName(i), static_cast<float>(r.X + 17), static_cast<float>(r.Y + 17), 23.0f,
             lit ? Palette::Dark : Palette::Light);
        Text(std::to_string(CategoryCount(i)), static_cast<float>(r.X + r.Width - 47), static_cast<float>(r.Y + 23),
             19.0f, lit ? Palette::Dark : Palette::Focus);
    }
    Text("Elegí para ver sus objetos · Esc: volver", 338.0f, 651.0f, 13.0f, Palette::Muted);
}

// ---- Row actions ----------------------------------------------------------------------------------

void CatalogEditorGame::OpenBrowserItem(int index)
{
    const std::vector<std::string> items = BrowserItems();
    // The index counts through the whole browser list, not the visible page. One that falls
    // outside, for instance after the list has become shorter, is ignored.
    if (index < 0 || index >= static_cast<int>(items.size())) return;
    const std::string id = items[static_cast<std::size_t>(index)];
    // A shared item, or one whose last opening failed, is fetched again before it opens.
    if (failedItemId_ == id || SharedAuthoring()) return RefreshCatalogInPlace(id);
    OpenLocalItem(id);
}

Rectangle CatalogEditorGame::BrowserActionButton(int i) { return {420, 330 + 61 * i, 440, 46}; }

Rectangle CatalogEditorGame::CardEditButton(const Rectangle& card) { return {1091, card.Y + 23, 94, 33}; }

// Starts the dialog on its action list for one item. The id, the row and the data lines are
// captured here and not fetched again by the dialog's drawing, so the name and data stay available
// even if a refresh changes the browser's rows.
void CatalogEditorGame::OpenBrowserActions(int index)
{
    const std::vector<std::string> items = BrowserItems();
    if (index < 0 || index >= static_cast<int>(items.size())) return;
    const std::string& id = items[static_cast<std::size_t>(index)];
    modes_.actionItemId = id;
    actionRow_ = BrowserRows().at(id);
    home_.actionState = ActionList;
    home_.actionSelection = 0;
    home_.actionDataPage = 0;
    home_.actionDataLines = CatalogBrowser::DataLines(actionRow_);
}

void CatalogEditorGame::CloseBrowserActions() { modes_.actionItemId.reset(); }

void CatalogEditorGame::BrowserActionInput(const MenuInput& input)
{
    HomeState& h = home_;
    if (input.CancelPressed) {
        // Cancel steps back from the data view or the confirmation to the list, but closes the
        // dialog from the list itself and from the archived message, which have no earlier step to
        // return to.
        if (h.actionState == DataView || h.actionState == ArchiveConfirm) h.actionState = ActionList;
        else CloseBrowserActions();
        return;
    }
    if (h.actionState == DataView) {
        // Last page index, taken from the last line's index: with 16 lines a page, 33 lines give
        // 32 / 16 = 2, so pages 0 to 2. The max keeps an empty list on page 0.
        const int last = std::max(0, (static_cast<int>(h.actionDataLines.size()) - 1) / CatalogBrowser::DataLinesPerPage);
        int page = h.actionDataPage + Sign(input.MoveX + input.MoveY);
        if (Pressed(input, DataPrevious)) --page;
        if (Pressed(input, DataNext)) ++page;
        h.actionDataPage = std::clamp(page, 0, last);
        if (Pressed(input, DataClose)) h.actionState = ActionList;
        return;
    }
    const int count = static_cast<int>(ActionLabels(h.actionState).size());
    // Wraps at both ends. In C++ -1 % 6 is -1, so count is added and the remainder taken again: up
    // from 0 gives (-1 + 6) % 6 = 5.
    if (input.MoveY != 0) h.actionSelection = ((h.actionSelection + Sign(input.MoveY)) % count + count) % count;
    for (int i = 0; i < count; ++i) {
        if (!Pressed(input, BrowserActionButton(i))) continue;
        h.actionSelection = i;
        return ActivateBrowserAction();
    }
    if (Pressed(input, ActionsClose)) return CloseBrowserActions();
    if (input.ConfirmPressed) ActivateBrowserAction();
}

// Runs whatever the current state and selection stand for. The two-button states are decided here,
// and the list goes on to ActivateListAction. A return inside the lambda ends just the action, so
// the check for a failure still follows.
void CatalogEditorGame::ActivateBrowserAction()
{
    // A failed action keeps the dialog open with its reason as the notice.
    const std::optional<std::string> failure = Failure([this] {
        switch (home_.actionState) {
        case ActionList:
            return ActivateListAction(home_.actionSelection);
        case ArchiveConfirm:
            if (home_.actionSelection == 0) return ArchiveBrowserItem();
            home_.actionState = ActionList;
            return;
        case Archived:
            if (home_.actionSelection == 0) return RestoreBrowserItem();
            return CloseBrowserActions();
        default:
            return;
        }
    });
    if (failure) context_.notice = *failure;
}

void CatalogEditorGame::ActivateListAction(int action)
{
    // A copy, because CloseBrowserActions clears actionItemId while the Publish case still needs
    // the id afterwards.
    const std::string id = *modes_.actionItemId;
    switch (action) {
    case DuplicateDraft:
        if (home_.browserCategory != 0) DuplicateArticle(id);
        else DuplicateCar(id);
        modes_.catalogHomeOn = false;
        context_.notice = "Copia creada como borrador local.";
        CloseBrowserActions();
        return RefreshBrowser();
    case ViewData:
        home_.actionState = DataView;
        return;
    case ArchiveLocally:
        if (!actionRow_.Data) {
            context_.notice = "El recurso base no se archiva. Podés duplicarlo.";
            return;
        }
        home_.actionState = ArchiveConfirm;
        // Selects the cancel button in advance, so pressing confirm twice in a row does not
        // archive.
        home_.actionSelection = 1;
        return;
    case Back: return CloseBrowserActions();
    case CompareRecover: return AskDiscardItem(id);
    case Publish:
        CloseBrowserActions();
        if (context_.cloudPanel) context_.cloudPanel->PrepareEditorPublication(id);
        return;
    default: return;
    }
}

void CatalogEditorGame::DuplicateArticle(const std::string& id)
{
    EnterArticleStudio();
    try {
        // Article kinds start at 0 while category 0 is taken by cars, hence the shift: category 3
        // is kind 2. The caller has already ruled out category 0, which would give -1.
        SelectArticleKind(home_.browserCategory - 1);
        ArticleWorkspace& articles = ArticleModel();
        articles.Open(id);
        articles.Duplicate();
        RebuildArticle();
        OpenedArticleStudio();
    } catch (...) {
        // The dialog keeps the reason over the home it was opened from.
        SuspendArticleStudio();
        // Rethrown so that ActivateListAction stops before its success notice and
        // ActivateBrowserAction can show the reason.
        throw;
    }
}

void CatalogEditorGame::DuplicateCar(const std::string& id)
{
    EditorWorkspace& cars = *context_.carModel;
    cars.Select(id);
    cars.DuplicateVehicle();
    RebuildModel();
    inspector_.layout.Set(0.0f);
    context_.focusId = ControlId::BackToCatalog;
}

void CatalogEditorGame::ArchiveBrowserItem()
{
    const std::string id = *modes_.actionItemId;
    if (home_.browserCategory != 0) {
        ArticleStore(context_.carModel->LocalStore()).Delete(id);
    } else {
        EditorWorkspace& cars = *context_.carModel;
        cars.Select(id);
        cars.ArchiveVehicle();
        RebuildModel();
    }
    RefreshBrowser();
    context_.notice = "Artículo archivado localmente. El catálogo online no cambia.";
    // The selection is still 0 from confirming, so the undo button is the one highlighted next.
    home_.actionState = Archived;
}

void CatalogEditorGame::RestoreBrowserItem()
{
    const std::string id = *modes_.actionItemId;
    // Checked before anything is read or written: if an item with the same ID has appeared since,
    // restoring would replace it. The throw leaves the dialog open with this text as its notice.
    if (BrowserRows().contains(id)) throw InvalidOperationError(ExistsAgain);
    EditorWorkspace& cars = *context_.carModel;
    const LocalCatalogStore& store = cars.LocalStore();
    if (home_.browserCategory != 0) {
        const ArticleStore articles(store);
        NativeArticle article = NativeArticle::Parse(Files::ReadAllText(articles.PathFor(id, "article-trash")));
        // The version is cleared before drafting, so the restored copy does not carry the number
        // it was archived with.
        article.Version = 0;
        articles.Draft(article);
    } else {
        LocalVehicle vehicle = LocalVehicle::Parse(Files::ReadAllText(store.ItemPath(id, "trash")));
        vehicle.Version = 0;
        store.Draft(vehicle);
        cars.RefreshCatalog();
    }
    RefreshBrowser();
    context_.notice = "Artículo restaurado como borrador local. Abrilo y guardalo para aplicar.";
    CloseBrowserActions();
}

void CatalogEditorGame::DrawBrowserActions()
{
    NativeUi& ui = *context_.ui;
    const HomeState& h = home_;
    ui.Panel(Rectangle(0, 0, RenderSurface::LogicalWidth, RenderSurface::LogicalHeight), Background * 0.9f, 0);
    const std::string name = actionRow_.Name.value_or(actionRow_.Id);
    if (h.actionState == DataView) {
        ui.Panel(Rectangle(240, 93, 900, 621), PanelFill, 20);
        Text("DATOS LOCALES · SOLO LECTURA", 270.0f, 120.0f, 26.0f, Palette::Focus);
        ui.Button(DataClose, "X", false, false, true);
        Text(name, 270.0f, 166.0f, 25.0f, Palette::Light, false, 820.0f);
        const std::size_t first = static_cast<std::size_t>(h.actionDataPage) * CatalogBrowser::DataLinesPerPage;
        // Stops at a full page or at the last line, whichever comes first. The closing false turns
        // translation off, so data is shown as stored instead of being treated as interface text.
        for (std::size_t k = 0; k < CatalogBrowser::DataLinesPerPage && first + k < h.actionDataLines.size(); ++k)
            context_.ui->Text(h.actionDataLines[first + k], 270.0f, 210.0f + 25.0f * static_cast<float>(k), 13.0f,
                              Palette::Light, false, 836.0f, false);
        ui.Button(DataPrevious, "ANTERIOR", false, false, true);
        ui.Button(DataNext, "SIGUIENTE", false, false, true);
        const std::size_t pages = (h.actionDataLines.size() + 15) / 16;
        Center(std::to_string(h.actionDataPage + 1) + " / " + std::to_string(pages), Rectangle(480, 647, 320, 39),
               16.0f, Palette::Muted);
        return;
    }
    ui.Panel(Rectangle(388, 160, 504, 610), PanelFill, 20);
    ui.Button(ActionsClose, "X", false, false, true);
    const char* title = h.actionState == ArchiveConfirm ? "¿ARCHIVAR LOCALMENTE?"
                        : h.actionState == Archived     ? "ARTÍCULO ARCHIVADO"
                                                        : "ACCIONES DEL ARTÍCULO";
    Text(title, 420.0f, 242.0f, 27.0f, Palette::Accent, false, 412.0f);
    Text(name, 420.0f, 286.0f, 20.0f, Palette::Light, false, 440.0f);
    const std::vector<std::string_view> labels = ActionLabels(h.actionState);
    for (int i = 0; i < static_cast<int>(labels.size()); ++i)
        ui.Button(BrowserActionButton(i), labels[static_cast<std::size_t>(i)], h.actionSelection == i, false, true);
    Text(h.actionState == ActionList ? "Editar abre el calibrador o el editor de este artículo."
                                     : "No elimina recursos ni modifica el catálogo online.",
         420.0f, 707.0f, 12.0f, Palette::Muted);
    if (!context_.notice.empty()) Text(context_.notice.Text(), 420.0f, 733.0f, 11.0f, Palette::Focus);
}

// ---- Account ----------------------------------------------------------------------------------------

void CatalogEditorGame::OpenStudioAccount()
{
    EndSlider();
    context_.carModel->Recover(true);
    StopAuthoringAudio();
    // Created on first use and then kept, which is why other methods here test cloudPanel for null
    // before reading it.
    if (!context_.cloudPanel) context_.cloudPanel = CreateEditorCloud();
    context_.cloudPanel->Open();
}

CatalogEditorGame::ResultLine CatalogEditorGame::AccountResult() const
{
    const NativeCloudPanel* panel = context_.cloudPanel.get();
    if (panel == nullptr) return {};
    return {panel->Visible(), panel->StampedStatus(), panel->Shown()};
}

// ---- The screen ---------------------------------------------------------------------------------------

void CatalogEditorGame::DrawCatalogUi()
{
    TakeBrowserNotice();
    NativeUi& ui = *context_.ui;
    const HomeState& h = home_;
    const bool refreshing = modes_.loadingMessage.has_value();
    const auto focused = [&](int id) { return !refreshing && context_.focusId == id; };
    const auto bounds = [](int id) { return CatalogBounds(id); };
    const auto dim = [&](int id) {
        if (refreshing) ui.Panel(bounds(id), Background * 0.45f, 9);
    };
    const std::string category(EditorControls::CategoryName(h.browserCategory));

    // Sidebar.
    ui.Panel(Rectangle(0, 0, 264, 748), Background, 0);
    ui.Panel(Rectangle(263, 18, 1, 713), Palette::Frame, 0);
    Text("THE VOKRA SPYRE", 20.0f, 28.0f, 11.0f, Palette::Accent);
    ui.SelectField(bounds(ControlId::StudioSelector), "KITMOOR", focused(ControlId::StudioSelector));
    ui.SelectField(bounds(ControlId::CategoryPicker), category, focused(ControlId::CategoryPicker));
    dim(ControlId::CategoryPicker);
    Text("CATEGORÍAS", 24.0f, 169.0f, 10.0f, Palette::Muted);
    for (int i = 0; i < ControlId::CategoryCount; ++i) {
        const Rectangle r = bounds(ControlId::FirstCategory + i);
        const bool selected = h.browserCategory == i;
        if (selected) {
            ui.Panel(r, PanelFill, 8);
            ui.Panel(Rectangle(r.X, r.Y + 7, 3, r.Height - 14), Palette::Accent, 0);
        } else if (focused(ControlId::FirstCategory + i)) {
            ui.Panel(r, Hover, 8);
        }
        const float fade = refreshing ? 0.5f : 1.0f;
        Text(EditorControls::CategoryName(i), static_cast<float>(r.X + 14), static_cast<float>(r.Y + 10), 12.0f,
             (selected && !refreshing ? Palette::Light : Palette::Muted) * fade, false, 174.0f);
        Text(std::to_string(CategoryCount(i)), static_cast<float>(r.X + r.Width - 33), static_cast<float>(r.Y + 10),
             12.0f, (selected && !refreshing ? Palette::Accent : Palette::Muted) * fade);
    }
    const NativeCloudPanel* panel = context_.cloudPanel.get();
    ui.Panel(Rectangle(18, 573, 228, 52), PanelFill, 10);
    Text(panel && panel->SignedIn() ? "CONECTADO" : "ESPACIO LOCAL", 30.0f, 583.0f, 9.0f, Palette::Focus);
    const std::string email = panel ? panel->AccountEmail() : std::string();
    Text(email.empty() ? "Kitmoor" : email, 30.0f, 603.0f, 11.0f, Palette::Light, false, 200.0f);
    Button(ControlId::Account, "CUENTA Y CATÁLOGO · F8", false);
    Button(ControlId::PublicationReview, "PUBLICACIÓN · F7", false);

    // Header.
    Text("CATÁLOGO / " + category, 288.0f, 27.0f, 11.0f, Palette::Focus);
    Text(category, 288.0f, 47.0f, 36.0f, Palette::Light, true, 255.0f);
    Button(ControlId::HomePromotions, "PROMOCIONES HOME", false);
    ui.Button(DriveButton, "SALÓN DE PRUEBA", false, false, !refreshing);
    Button(ControlId::CloseEditor, "CERRAR", false);

    // Search, filter, new item, count, sort.
    const Rectangle search = bounds(ControlId::CatalogSearch);
    ui.Panel(search, modes_.searchActive ? Hover : PanelFill, 10);
    if (h.searchQuery.empty()) {
        if (modes_.searchActive) Text("|", 304.0f, 119.0f, 16.0f, Palette::Light, false, 473.0f);
        else Text("Buscar por nombre o ID...", 304.0f, 119.0f, 16.0f, Palette::Muted, false, 473.0f);
    } else {
        // Typed text is drawn with translation off so it appears exactly as entered; the bar at
        // its end acts as a caret while the search is active.
        context_.ui->Text(h.searchQuery + (modes_.searchActive ? "|" : ""), 304.0f, 119.0f, 16.0f, Palette::Light,
                          false, 473.0f, false);
    }
    ui.SelectField(bounds(ControlId::StatusFilter), CatalogBrowser::FilterField(h.browserFilter),
                   focused(ControlId::StatusFilter));
    dim(ControlId::StatusFilter);
    Button(ControlId::NewItem, h.browserCategory == 0 ? "+ NUEVO AUTO" : "+ NUEVO ARTÍCULO", true);
    const std::vector<std::string> items = BrowserItems();
    Text(std::to_string(items.size()) + " de " + std::to_string(CategoryCount(h.browserCategory)) + " artículos",
         288.0f, 161.0f, 11.0f, Palette::Muted);
    ui.SelectField(bounds(ControlId::SortOrder), CatalogBrowser::SortField(h.browserSort),
                   focused(ControlId::SortOrder));
    dim(ControlId::SortOrder);
    if (!h.searchQuery.empty() || h.browserFilter != 0) Button(ControlId::ClearSearch, "LIMPIAR FILTROS", false);

    // Cards.
    const std::size_t first = static_cast<std::size_t>(h.browserPage) * CatalogBrowser::PageSize;
    for (std::size_t i = 0; i < CatalogBrowser::PageSize && first + i < items.size(); ++i)
        DrawBrowserCard(ui, static_cast<int>(i), items[first + i], BrowserPicture(items[first + i]));
    if (items.empty()) {
        const bool narrowed = !h.searchQuery.empty() || h.browserFilter != 0;
        Center(narrowed ? "No encontramos coincidencias" : "Esta categoría todavía está vacía",
               Rectangle(288, 315, 966, 55), 27.0f);
        Center(narrowed ? "Probá otro nombre o limpiá los filtros." : "Usá Nuevo artículo para agregar el primero.",
               Rectangle(288, 378, 966, 40), 15.0f, Palette::Muted);
    }

    // Pages.
    if (h.browserPage >= 1) Button(ControlId::PreviousPage, "ANTERIOR", false);
    // True while an item exists beyond this page: with 6 a page, 12 items offer no next button on
    // page index 1, but 13 do.
    if ((static_cast<std::size_t>(h.browserPage) + 1) * CatalogBrowser::PageSize < items.size())
        Button(ControlId::NextPage, "SIGUIENTE", false);
    // Rounds up, so 13 items give 18 / 6 = 3, and the floor of 1 makes an empty list read as page
    // 1 of 1.
    const std::size_t pages = std::max<std::size_t>(1, (items.size() + 5) / 6);
    Center("Página " + std::to_string(h.browserPage + 1) + " de " + std::to_string(pages),
           Rectangle(528, 691, 574, 40), 14.0f, Palette::Muted);

    DrawLoadingBar(ui);
}

// Finds a card's picture, or null when there is none, in which case DrawBrowserCard shows a dot.
// Cars are looked up by ID in the thumbnail cache; BrowserThumbnail needs the article itself, so
// the article list is searched for it first.
Texture2D* CatalogEditorGame::BrowserPicture(const std::string& id)
{
    if (home_.browserCategory == 0) return context_.thumbnails ? context_.thumbnails->Get(0, id) : nullptr;
    for (const NativeArticle& article : BrowserArticles())
        if (article.Id == id) return BrowserThumbnail(article);
    return nullptr;
}

void CatalogEditorGame::DrawBrowserCard(UiCanvas& ui, int slot, const std::string& id, Texture2D* picture)
{
    const auto& rows = BrowserRows();
    const auto found = rows.find(id);
    if (found == rows.end()) return;
    const BrowserRow& row = found->second;
    const Rectangle r = CatalogBounds(ControlId::FirstRow + slot);
    const bool refreshing = modes_.loadingMessage.has_value();
    const bool focus = context_.focusId == ControlId::FirstRow + slot && !refreshing;
    const bool opening = refreshing && openingItemId_ == id;
    const bool failed = failedItemId_ == id;
    const float x = static_cast<float>(r.X);
    const float y = static_cast<float>(r.Y);
    const auto text = [&](std::string_view line, float left, float top, float size, Color color, float width,
                          bool translate = true) {
        ui.Text(line, left, top, size, color, false, width, translate);
    };

    // One state colours the border: opening outranks failure, which outranks focus. The coloured
    // panel is two units larger in both directions than the fill drawn over it, leaving a rim one
    // unit wide.
    const Color border = opening ? Palette::Accent : failed ? Palette::Error : focus ? Palette::Focus : Palette::Frame;
    ui.Panel(Rectangle(r.X - 1, r.Y - 1, 968, 78), border, 12);
    ui.Panel(Rectangle(r.X, r.Y, 966, 76), PanelFill, 11);
    ui.Panel(Rectangle(r.X + 9, r.Y + 8, 66, 60), Background, 9);
    if (picture) context_.spriteBatch->Draw(*picture, Rectangle(r.X + 8, r.Y + 8, 70, 60), Color::White);
    else text("·", x + 32.0f, y + 20.0f, 30.0f, Palette::Focus, UiCanvas::NoMaximum);

    text(row.Name.value_or(""), x + 90.0f, y + 12.0f, 22.0f, Palette::Light, 398.0f, false);
    text(CatalogBrowser::RowRarity(row) + " · " + CatalogBrowser::RowPrice(row), x + 90.0f, y + 41.0f, 10.0f,
         Palette::Muted, 390.0f);

    // Synced is an optional with three meanings: true, false and not known. Only a known false
    // counts as a local change; an unknown value does not.
    const bool localChanges = row.Unsaved || (row.Synced.has_value() && !*row.Synced);
    std::string detail;
    // The first matching reason wins. A row without a conflict that has Problems 2 and Published
    // true reads as two problems, not as matching the publication. An empty optional equals
    // neither true nor false, so a row with unknown Published passes on to the checks on Synced
    // and Status.
    if (opening) detail = "Comprobando la última versión compartida...";
    else if (failed) detail = "No se pudo consultar. Tus cambios locales se conservan.";
    else if (row.Conflict) detail = "La versión compartida cambió · compará antes de guardar";
    else if (row.Problems >= 1)
        detail = std::to_string(row.Problems) + " " + (row.Problems == 1 ? "problema" : "problemas") +
                 " de contenido · revisar antes de publicar";
    else if (row.Published == true) detail = "Coincide con la última publicación consultada";
    else if (row.Published == false && row.Status != "base") detail = "Nuevo o con cambios respecto de lo publicado";
    else if (row.Synced == true) detail = "Borrador compartido · publicación sin verificar";
    else if (row.Status == "base") detail = "Recurso del catálogo";
    else if (localChanges) detail = "Cambios locales · guardar para compartir";
    else detail = "Borrador · sincronización sin verificar";
    const Color detailColor = failed ? Palette::Error : opening || localChanges ? Palette::Accent : Palette::Muted;
    text(detail, x + 90.0f, y + 59.0f, 9.0f, detailColor, 398.0f);

    if (opening) {
        // One wide button takes the place of both badge and edit button: it runs from 800 to 1185,
        // the right edge of CardEditButton.
        ui.LoadingButton(Rectangle(800, r.Y + 22, 385, 33), "ABRIENDO...", RefreshSeconds());
    } else {
        const Rectangle badge(800, r.Y + 22, 260, 31);
        ui.Panel(badge, failed ? Color(63, 30, 49) : row.Status == "ready" ? Color(27, 53, 60) : Color(23, 21, 38), 7);
        // Problems give the badge the error colour only while the item is not known to be
        // published. With 2 problems, no conflict and Published true it takes Palette::Focus,
        // though the detail line still names the problems.
        const Color status = failed || row.Conflict || (row.Problems > 0 && row.Published != true) ? Palette::Error
                             : row.Published == true                                              ? Palette::Focus
                             : localChanges                                                       ? Palette::Accent
                                                                                                  : Palette::Muted;
        ui.Center(failed ? std::string("NO SE PUDO ABRIR") : CatalogBrowser::RowStatus(row), badge, 10.0f, status,
                  false, true);
        ui.Button(CardEditButton(r), failed ? "REINTENTAR" : "EDITAR", focus, false, !refreshing);
    }
    ui.Button(CatalogBounds(ControlId::FirstRowAction + slot), "...",
              context_.focusId == ControlId::FirstRowAction + slot, false, !refreshing);
}

void CatalogEditorGame::DrawLoadingBar(UiCanvas& ui)
{
    if (!modes_.loadingMessage) return;
    ui.Panel(Rectangle(288, 683, 966, 57), Background, 0);
    const double seconds = RefreshSeconds();
    // When a single item is opening, its card already carries the animated button, so the bar
    // shows plain text instead.
    if (openingItemId_)
        ui.Text("Abriendo el artículo seleccionado...", 288.0f, 703.0f, 14.0f, Palette::Accent, false,
                UiCanvas::NoMaximum, true);
    else ui.LoadingButton(Rectangle(288, 692, 360, 37), *modes_.loadingMessage, seconds);
    ui.Text(ElapsedClock(seconds), 1018.0f, 703.0f, 14.0f, Palette::Muted, false, 76.0f, false);
    const std::string cancel = CancelRefreshLabel();
    // The button is disabled by comparing its own label, so this text has to match exactly what
    // CancelRefreshLabel returns.
    ui.Button(Rectangle(1104, 692, 150, 37), cancel, false, false, cancel != "CANCELANDO");
}

// Formats whole seconds as minutes and two-digit seconds: 65.9 is cut to 65 and gives 1:05.
// Negative time becomes 0:00, and minutes run on past an hour, so 3600 gives 60:00.
std::string CatalogEditorGame::ElapsedClock(double seconds)
{
    const long long whole = static_cast<long long>(std::max(0.0, seconds));
    const long long rest = whole % 60;
    return std::to_string(whole / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

// Asks the thumbnail cache to prepare pictures for the cars on the visible page, using the same
// page window as the card loop. Articles get theirs through BrowserThumbnail, so other categories
// leave at once.
void CatalogEditorGame::PrepareHomeThumbnails()
{
    EditorContext& c = context_;
    if (!modes_.catalogHomeOn || home_.browserCategory != 0 || !c.thumbnails) return;
    const std::vector<std::string> items = BrowserItems();
    std::vector<GarageThumbnails::Key> visible;
    const std::size_t first = static_cast<std::size_t>(home_.browserPage) * CatalogBrowser::PageSize;
    for (std::size_t i = first; i < items.size() && i < first + CatalogBrowser::PageSize; ++i)
        visible.push_back({items[i], 0});
    // The target bound at this moment is passed along, or null if there is none, so the cache can
    // tell what was in use before its own work.
    const std::vector<RenderTargetBinding> bound = GraphicsDevice().GetRenderTargets();
    c.thumbnails->PrepareOne(visible, bound.empty() ? nullptr : bound.front().RenderTarget);
}

} // namespace kitmoor
