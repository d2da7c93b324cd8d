/*
 * Runs the modal form that edits a local car's name, description, price, rarity, status and way of
 * obtaining it, and also archives the car or turns its kit into a body. OpenMetadata copies the
 * car into form_.fields, input and choice dialogs change that copy, and ApplyMetadata writes it to
 * the workspace in one call. Errors go to formError and leave the form open. Choice dialogs answer
 * later through callbacks, which act on the form as it is then. The body finish chooser is
 * separate: it changes the calibration draft directly, without the form.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/shell/ControlIds.h"
#include "editor/shell/EditorPalette.h"
#include "editor/shell/Refusal.h"
#include "editor/vehicle/BodyFinish.h"
#include "shared/render/RenderSurface.h"
#include "support/Text.h"

#include <string>
#include <vector>

namespace kitmoor {

namespace {

using Palette = EditorPalette;
using Form = VehicleDataForm;

constexpr Color FocusedBox{49, 45, 68};
constexpr float DimAlpha = 0.94f;
constexpr int BoxRadius = 9;
constexpr float DescriptionLineHeight = 15.0f;

// The index is not checked, so callers pass the Form field constants that number the entries of
// Bounds.
const Rectangle& FieldBounds(int field) { return Form::Bounds[static_cast<std::size_t>(field)]; }

} // namespace

// ---- Opening, typing and input -------------------------------------------------------------------

void CatalogEditorGame::OpenMetadata()
{
    const EditorWorkspace& cars = *context_.carModel;
    // Only a local car has data to edit here. For any other selection the form does not open.
    const LocalVehicle* local = cars.Catalog().LocalVehicleOf(cars.Selection().Vehicle);
    if (!local) return;
    form_.fields = Form::Open(*local);
    modes_.formOpen = true;
}

void CatalogEditorGame::CloseMetadata()
{
    modes_.formOpen = false;
    // Replacing the whole form drops unsaved texts, the error and a pending conversion, so none of
    // them reaches the next car.
    form_.fields = Form();
}

void CatalogEditorGame::MetadataText(char32_t character) { form_.fields.Type(character); }

void CatalogEditorGame::MoveMetadataFocus(int direction) { form_.fields.MoveFocus(direction); }

void CatalogEditorGame::MetadataInput(const MenuInput& input)
{
    Form& form = form_.fields;
    // Cancel comes first and discards everything typed, whatever else the same input holds.
    if (input.CancelPressed) return CloseMetadata();
    // Vertical movement wins when both axes arrive together; left and right step through the
    // fields just as up and down do.
    const int step = input.MoveY != 0 ? input.MoveY : input.MoveX;
    if (step != 0) MoveMetadataFocus(step);
    if (input.Click && input.PointerPosition) {
        const std::optional<int> field = form.FieldAt(*input.PointerPosition);
        // A click outside every field changes nothing and also drops a confirm in the same frame.
        if (!field) return;
        form.formFocus = *field;
        form.replaceText = true;
        // Fields numbered up to PriceField just take the focus, ready for typing. The ones after
        // it are choices and buttons, so one click focuses and activates them.
        if (*field > Form::PriceField) ActivateMetadata(*field);
        return;
    }
    if (input.ConfirmPressed) ActivateMetadata(form.formFocus);
}

void CatalogEditorGame::ActivateMetadata(int field)
{
    Form& form = form_.fields;
    // Confirm means something different in each field: in a typed one it moves on, in a choice it
    // opens the dialog, on a button it acts.
    switch (field) {
    case Form::NameField:
    case Form::DescriptionField: return MoveMetadataFocus(1);
    // The price is the last typed field, so confirm jumps to Apply and a second confirm saves.
    case Form::PriceField: form.formFocus = Form::ApplyField; return;
    case Form::RarityField: return ChooseVehicleRarity();
    case Form::StatusField: return ChooseVehicleStatus();
    case Form::AcquisitionField: return ChooseVehicleAcquisition();
    case Form::ArchiveField: return ConfirmArchive();
    case Form::CancelField: return CloseMetadata();
    case Form::ApplyField: return ApplyMetadata();
    case Form::ConvertField:
        // The number stays valid while the button is hidden, so the condition used in DrawMetadata
        // is tested again here.
        if (form.CanConvert()) PreviewConversion();
        return;
    default: return;
    }
}

// ---- Apply and archive ----------------------------------------------------------------------------

void CatalogEditorGame::ApplyMetadata()
{
    Form& form = form_.fields;
    EditorWorkspace& cars = *context_.carModel;
    // Parsing the prices and saving share one guard. A price that cannot be read stops before
    // Metadata is called, and either failure ends as a message in the form.
    const std::optional<std::string> refusal = Refusal([&] {
        const Form::Prices prices = form.ParsePrices(cars.Selection().Vehicle);
        // A conversion chosen in PreviewConversion takes effect here, together with the other
        // data, and not before.
        cars.Metadata(form.formName, form.formDescription, form.formRarity, form.formStatus, prices.Spyres,
                      form.formAcquisition, prices.Commerce, form.convertToBody);
    });
    if (refusal) {
        // The form keeps all that was typed, so the user can correct it and apply again.
        form.formError = *refusal;
        return;
    }
    // Reached only after a successful save, since closing wipes the form.
    CloseMetadata();
    // The catalog rows and the readiness results are rebuilt from the new data.
    RefreshBrowser();
}

void CatalogEditorGame::ConfirmArchive()
{
    // The harmless answer is row 0, which is also the row selected at first, so a hurried confirm
    // archives nothing.
    const std::vector<UiChoice> rows{{"Seguir editando", "Conservar el auto en el catálogo."},
                                     {"Archivar auto", form_.fields.formName}};
    context_.choiceDialog.Open("¿ARCHIVAR ESTE AUTO?",
                               "Se retirará del catálogo local. Sus archivos se conservan en la carpeta trash.", rows,
                               0, [this](int chosen) {
                                   // Every other answer leaves both the car and the form as they
                                   // were.
                                   if (chosen != 1) return;
                                   const std::optional<std::string> refusal =
                                       Refusal([this] { context_.carModel->ArchiveVehicle(); });
                                   if (refusal) {
                                       // The form is still open under the dialog, so the reason
                                       // shows in its error line.
                                       form_.fields.formError = *refusal;
                                       return;
                                   }
                                   // From here on the car is archived. The list is refreshed, the
                                   // form of the missing car is closed and the user lands on the
                                   // catalog home with the first row focused.
                                   RefreshBrowser();
                                   CloseMetadata();
                                   modes_.catalogHomeOn = true;
                                   context_.focusId = ControlId::FirstRow;
                                   // The car archived, the preview shows the one now selected.
                                   Guarded("ABRIR", [this] { RebuildModel(); });
                               });
}

// ---- Choices ---------------------------------------------------------------------------------------

void CatalogEditorGame::ChooseVehicleRarity()
{
    std::vector<UiChoice> rows;
    // The labels shown and the values in Form::Rarities are matched by position. Both lists must
    // keep the same order and length, or the callback stores the wrong rarity.
    for (std::string_view label : Form::RarityLabels) rows.push_back({std::string(label), ""});
    context_.choiceDialog.Open("RAREZA DEL AUTO", "Se aplica junto con los demás datos al confirmar el formulario.", rows,
                               form_.fields.RarityRow(), [this](int chosen) {
                                   // Changes the form alone; the workspace learns of it in
                                   // ApplyMetadata. The index is used unchecked and must be one of
                                   // the rows offered.
                                   form_.fields.formRarity = std::string(Form::Rarities[static_cast<std::size_t>(chosen)]);
                               });
}

void CatalogEditorGame::ChooseVehicleStatus()
{
    const std::vector<UiChoice> rows{
        {"Borrador", "Todavía estás trabajando en este auto."},
        {"Incluir en publicación", "Se revisará antes de publicar; esta marca no garantiza que esté validado."}};
    context_.choiceDialog.Open("ESTADO DEL AUTO", "Guardar el estado no publica el auto online.", rows,
                               form_.fields.StatusRow(), [this](int chosen) {
                                   // Row 0 is the draft; the other row is Ready. This order must
                                   // match the rows above.
                                   form_.fields.formStatus = std::string(chosen == 0 ? Form::Draft : Form::Ready);
                               });
}

void CatalogEditorGame::ChooseVehicleAcquisition()
{
    std::vector<UiChoice> rows;
    // ModeLabels and Modes are matched by position, as with the rarities.
    for (std::string_view label : CatalogReadiness::ModeLabels) rows.push_back({std::string(label), ""});
    context_.choiceDialog.Open("FORMA DE OBTENERLO", "Definí cómo recibe este auto el jugador.", rows,
                               form_.fields.AcquisitionRow(), [this](int chosen) {
                                   // Goes through the form's own method instead of setting the
                                   // field, unlike rarity and status.
                                   form_.fields.ChooseAcquisition(CatalogReadiness::Modes[static_cast<std::size_t>(chosen)]);
                               });
}

void CatalogEditorGame::PreviewConversion()
{
    FormState& state = form_;
    const std::optional<std::string> refusal = Refusal([&] {
        // The offers are worked out the first time and reused, which matters because choosing a
        // slot row calls this method again.
        if (!state.accessoryOffers) {
            state.offerArticles.clear();
            // Works on clones of the browser's articles. They are kept in form_ because SlotRows
            // reads them together with the offers.
            for (const NativeArticle& article : BrowserArticles()) state.offerArticles.push_back(article.Clone());
            state.accessoryOffers = CatalogReadiness::AccessoryOffers(state.offerArticles);
        }
    });
    if (refusal) {
        // A failure halfway leaves accessoryOffers empty, so the next attempt starts over. The
        // partial list is dropped to match.
        state.offerArticles.clear();
        state.fields.formError = *refusal;
        return;
    }
    // Rows 0 and 1 are the decisions; the rows that SlotRows adds start at 2. The callback depends
    // on these positions.
    std::vector<UiChoice> rows{
        {"Conservar kit completo", ""},
        {"Convertir a carrocería", "Se aplicará con «Aplicar datos». El precio será solo de la carrocería."}};
    const std::vector<UiChoice> slots = Form::SlotRows(state.fields.formAcquisition, context_.carModel->Selection(),
                                                       *state.accessoryOffers, state.offerArticles);
    rows.insert(rows.end(), slots.begin(), slots.end());
    context_.choiceDialog.Open("CONVERTIR KIT A CARROCERÍA",
                               "Revisá las siete piezas. Las compras anteriores conservan sus derechos.", rows, 0,
                               [this](int chosen) {
                                   // Only sets a flag in the form. Cancelling the form afterwards
                                   // discards it with the rest.
                                   if (chosen == 1) form_.fields.convertToBody = true;
                                   else if (chosen > 1) PreviewConversion();
                               });
}

// ---- Body finish -----------------------------------------------------------------------------------

void CatalogEditorGame::ChooseBodyFinish()
{
    const VehicleCalibration& calibration = context_.carModel->Document().Current();
    // A calibration without body data is treated as a default BodyCalibration, here to find the
    // current row and in SetBodyFinish to build the new one.
    context_.choiceDialog.Open("ACABADO DE LA CARROCERÍA", "Elegí cómo se ve la pintura. Cancelar conserva el acabado actual.",
                               BodyFinish::Choices(), BodyFinish::Current(calibration.Body.value_or(BodyCalibration{})),
                               [this](int chosen) { SetBodyFinish(chosen); });
}

void CatalogEditorGame::SetBodyFinish(int index)
{
    EditorWorkspace& cars = *context_.carModel;
    // The calibration is edited as a copy and handed back whole, so the document changes through
    // ReplaceCalibration alone.
    VehicleCalibration calibration = cars.Document().Current();
    calibration.Body = BodyFinish::Chosen(calibration.Body.value_or(BodyCalibration{}), index);
    // The draft is applied only when ReplaceCalibration answers true.
    if (cars.ReplaceCalibration(calibration, true)) ApplyDraft();
}

// ---- Drawing ---------------------------------------------------------------------------------------

void CatalogEditorGame::DrawMetadata()
{
    if (!modes_.formOpen) return;
    NativeUi& ui = *context_.ui;
    const Form& form = form_.fields;
    const auto focused = [&](int field) { return form.formFocus == field; };
    const auto frame = [&](int field) { return focused(field) ? Palette::Focus : Palette::Frame; };

    // Covers the whole logical screen and comes first, so the editor behind looks dimmed and the
    // form lies on top.
    ui.Panel(Rectangle(0, 0, RenderSurface::LogicalWidth, RenderSurface::LogicalHeight), Palette::Dark * DimAlpha, 0);
    ui.Panel(Rectangle(314, 137, 652, 558), Palette::Fill, 22);
    Center("DATOS DEL AUTO", Rectangle(350, 158, 580, 55), 36.0f, Palette::Accent, true);

    Text("NOMBRE VISIBLE", 350.0f, 224.0f, 12.0f, Palette::Muted);
    Text("DESCRIPCIÓN", 350.0f, 306.0f, 12.0f, Palette::Muted);
    Text(form.PriceCaption(), 746.0f, 431.0f, 12.0f, Palette::Muted);
    Text("RAREZA", 350.0f, 431.0f, 12.0f, Palette::Muted);
    Text("ESTADO LOCAL", 548.0f, 431.0f, 12.0f, Palette::Muted);

    // The author's own texts are shown as typed, never translated.
    const bool onName = focused(Form::NameField);
    ui.Panel(FieldBounds(Form::NameField), onName ? FocusedBox : Palette::Dark, BoxRadius);
    // The caret is added for drawing only and does not enter formName.
    ui.Text(form.formName + (onName ? "|" : ""), 368.0f, 259.0f, 22.0f, Palette::Light, false, 545.0f, false);

    const bool onDescription = focused(Form::DescriptionField);
    ui.Panel(FieldBounds(Form::DescriptionField), onDescription ? FocusedBox : Palette::Dark, BoxRadius);
    // The caret is added before the text is split into lines, so it wraps with the last word as
    // typed text would.
    const std::vector<std::string> lines = Form::DescriptionLines(form.formDescription + (onDescription ? "|" : ""));
    // Lines are 15 units apart: the first at 335, the third at 335 + 15 * 2 = 365.
    for (std::size_t i = 0; i < lines.size(); ++i)
        ui.Text(lines[i], 365.0f, 335.0f + DescriptionLineHeight * static_cast<float>(i), 12.0f, Palette::Light, false,
                550.0f, false);

    ui.SelectField(FieldBounds(Form::RarityField), Text::ToUpperInvariant(form.formRarity), focused(Form::RarityField));
    // Any status other than Ready is shown as a draft.
    ui.SelectField(FieldBounds(Form::StatusField), form.formStatus == Form::Ready ? "Incluir en publicación" : "Borrador",
                   focused(Form::StatusField));

    Framed(FieldBounds(Form::PriceField), Palette::Dark, frame(Form::PriceField), BoxRadius);
    // PriceShown is told about the focus, so the form itself decides how the price looks while it
    // is being typed.
    ui.Center(form.PriceShown(focused(Form::PriceField)), FieldBounds(Form::PriceField), 19.0f, Palette::Light, false,
              false);

    ui.SelectField(FieldBounds(Form::AcquisitionField),
                   "Adquisición: " + std::string(CatalogReadiness::Label(form.formAcquisition)),
                   focused(Form::AcquisitionField));

    Framed(FieldBounds(Form::ArchiveField), Palette::Fill, frame(Form::ArchiveField), BoxRadius);
    Center("Archivar auto", FieldBounds(Form::ArchiveField), 16.0f);

    // The button and the note share the same place, so just one of them appears. The note depends
    // on whether the price is for the body alone.
    if (form.CanConvert())
        ui.Button(FieldBounds(Form::ConvertField), "KIT COMPLETO · CONVERTIR…", focused(Form::ConvertField), false, true);
    else
        Text(form.BodyPrice() ? "Accesorios sugeridos · opcionales al comprar" : "Conserva archivos en la carpeta trash",
             590.0f, 563.0f, 12.0f, Palette::Muted, false, 340.0f);

    Text("Tab / flechas: cambiar campo · Enter: elegir · Esc: cancelar", 350.0f, 595.0f, 12.0f, Palette::Muted, false,
         580.0f);
    Text(form.formError, 350.0f, 675.0f, 12.0f, Palette::Error);

    Framed(FieldBounds(Form::CancelField), Palette::Fill, frame(Form::CancelField), BoxRadius);
    Center("Cancelar", FieldBounds(Form::CancelField), 18.0f);
    ui.Button(FieldBounds(Form::ApplyField), "APLICAR DATOS", focused(Form::ApplyField), true, true);
}

} // namespace kitmoor
