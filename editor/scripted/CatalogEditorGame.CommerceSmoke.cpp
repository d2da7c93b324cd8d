/*
 * Walks priced articles and then one car through the editor's money options, throwing on the first
 * wrong result. Steps 0 to 55 run eight sub-steps for each of seven article kinds; steps 56 to 60
 * work on a duplicated car and end the run. Helpers press, type and pick through the editor's own
 * handlers, and the scripted state carries one id between steps. The order matters, because the
 * car's equipment picker later offers the priced articles that the first phase left in the store.
 */
#include "editor/checks/SuiteRun.h"
#include "editor/scripted/ScriptedRun.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/shell/CatalogEditorGame.h"
#include "shared/catalog/ArticleKinds.h"
#include "support/Errors.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

constexpr ScriptedGate Gate{"LCW", 2000, "Commerce smoke timeout"};
constexpr std::string_view Tag = "COMMERCE_GPU";
// The kinds with an equipment slot, in the kind list's order: their index is their position there.
constexpr int CommerceKinds = 7;
constexpr int SubSteps = 8;
// 7 kinds of 8 sub-steps give 56. Step 23, for example, is sub-step 7 of kind 2, and step 56 is
// the first for the car.
constexpr int CarPhase = CommerceKinds * SubSteps;
constexpr int Sound = 7, Pack = 8;
constexpr Vector2 AcquisitionControl{1000.0f, 396.0f};
constexpr Vector2 PriceField{1000.0f, 354.0f};
constexpr Vector2 PickerRow{1000.0f, 166.0f};
// MoneyRow is the last of six choices, so a kind without money shows five and has no such row.
constexpr int MoneyRow = 5, FreeRow = 1, SpyresRow = 2;
constexpr int SlotCount = 7;

using Form = VehicleDataForm;

void Check(bool condition, std::string_view message) { ScriptedRun::Check(Tag, condition, message); }

// Refers into the open article and throws when there is none. Callers fetch it again after
// opening, duplicating or undoing, because those can replace the article.
const NativeArticle& Current(CatalogEditorGame& game)
{
    const std::optional<NativeArticle>& article = game.ArticleModel().Current();
    if (!article) throw IoError(std::string(Tag) + ": no article open");
    return *article;
}

NativeChoiceDialog& Dialog(CatalogEditorGame& game) { return game.Context().choiceDialog; }

int Rows(CatalogEditorGame& game) { return static_cast<int>(Dialog(game).Options().size()); }

void Pick(CatalogEditorGame& game, int row) { Dialog(game).Update(ScriptedRun::Press(Dialog(game).Row(row)), 0.0f); }

void Back(CatalogEditorGame& game) { Dialog(game).Update(MenuInput::Cancelled(), 0.0f); }

void Click(CatalogEditorGame& game, Vector2 at) { game.ArticleClick(at.X, at.Y); }

void TypeArticle(CatalogEditorGame& game, std::string_view text)
{
    for (const char c : text) game.ArticleText(static_cast<char32_t>(static_cast<unsigned char>(c)));
}

void FormPress(CatalogEditorGame& game, int field)
{
    game.MetadataInput(ScriptedRun::Press(Form::Bounds[static_cast<std::size_t>(field)]));
}

// The price field focused so the next character replaces its text, then the text typed.
void TypePrice(CatalogEditorGame& game, std::string_view text)
{
    FormPress(game, Form::PriceField);
    for (const char c : text) game.MetadataText(static_cast<char32_t>(static_cast<unsigned char>(c)));
}

void Apply(CatalogEditorGame& game) { FormPress(game, Form::ApplyField); }

// Amounts are whole cents, so 4,99 is stored as 499, and the product id must be that of the item
// itself.
bool Priced(const std::optional<CatalogCommerce>& commerce, std::string_view id)
{
    return commerce && commerce->ProductId == id && commerce->Amount == 499 && commerce->Currency == "USD";
}

bool Amount499(const std::optional<CatalogCommerce>& commerce) { return commerce && commerce->Amount == 499; }

// Reads the list from the latest refresh; callers run RefreshReadiness first or they could see old
// issues.
bool HasCommerceIssue(const CatalogEditorGame& game)
{
    const std::vector<CatalogReadiness::Issue>& issues = game.Readiness().readinessIssues;
    return std::any_of(issues.begin(), issues.end(), [](const CatalogReadiness::Issue& i) { return i.Code == "commerce"; });
}

const LocalVehicle& Car(const CatalogEditorGame& game)
{
    const LocalVehicle* car = game.EditingCar();
    if (car == nullptr) throw IoError(std::string(Tag) + ": no local car");
    return *car;
}

void Capture(CatalogEditorGame& game, std::string name) { game.Context().pendingCapture = std::move(name); }

// One sub-step of the article phase for a kind.
void ArticleStep(CatalogEditorGame& game, int kindIndex, int sub, std::string& remembered)
{
    ArticleStudioState& a = game.ArticleStudio();
    const std::string kind(ArticleKinds::Kinds[static_cast<std::size_t>(kindIndex)]);
    const bool wheel = kindIndex == 0;
    switch (sub) {
    case 0: {
        game.EnterArticleStudio();
        game.SelectArticleKind(kindIndex);
        game.Modes().catalogHomeOn = false;
        game.ArticleModel().Create(kind);
        game.RebuildArticle();
        game.SetArticleTab(ArticleTab::Data);
        Click(game, AcquisitionControl);
        Check(Dialog(game).IsOpen() && Rows(game) == 6, "money choice missing: " + kind);
        Pick(game, MoneyRow);
        const NativeArticle& article = Current(game);
        Check(article.Acquisition == "money" && article.Price == 0 && !article.Commerce && article.Status == "draft",
              "money selection: " + kind);
        game.SaveArticle();
        // A draft without a price may be saved without an error; the lack shows up as a readiness
        // issue instead, which is what the check below looks for.
        Check(a.studioError.empty() && !game.ArticleModel().Dirty(), "incomplete draft save: " + kind);
        game.RefreshReadiness(true);
        Check(HasCommerceIssue(game), "missing price not visible: " + kind);
        if (wheel) Capture(game, "commerce-pending");
        return;
    }
    case 1:
        Click(game, PriceField);
        TypeArticle(game, "4.999");
        game.CommitArticleInput();
        // Three decimals cannot be a whole number of cents. The refused entry stays open with its
        // error and the article gets no commerce record, and the next sub-step starts from that
        // open entry.
        Check(a.textField == "price" && !a.studioError.empty() && !Current(game).Commerce,
              "invalid price accepted: " + kind);
        if (wheel) Capture(game, "commerce-invalid");
        return;
    case 2:
        // Makes the first typed character replace the refused 4.999 still in the entry; without it
        // the new digits would be added to the old text.
        a.replaceOnType = true;
        TypeArticle(game, "4,99");
        game.CommitArticleInput();
        Check(!a.textField && Priced(Current(game).Commerce, Current(game).Id.value_or("")), "valid price: " + kind);
        game.SaveArticle();
        Check(a.studioError.empty() && !game.ArticleModel().Dirty(), "money save: " + kind);
        // The id outlives this call, as later sub-steps return to this article. It is opened again
        // by that id before readiness is refreshed, so the check covers the saved article and not
        // just the one being edited.
        remembered = Current(game).Id.value_or("");
        game.ArticleModel().Open(remembered);
        game.RebuildArticle();
        game.RefreshReadiness(true);
        Check(!HasCommerceIssue(game), "price issue remains: " + kind);
        Capture(game, "commerce-" + kind);
        return;
    case 3: {
        Click(game, PriceField);
        Check(a.textField && a.textBuffer == "4,99", "reopen input: " + kind);
        a.replaceOnType = true;
        TypeArticle(game, "9");
        // Dropping the text field without CommitArticleInput plays a cancel, so the typed 9 must
        // not reach the article.
        a.textField.reset();
        game.RebuildArticle();
        Check(Amount499(Current(game).Commerce), "cancel modified price");
        game.ArticleModel().Duplicate();
        game.RebuildArticle();
        const std::string copy = Current(game).Id.value_or("");
        // A copy takes the amount but must carry its own id as product id, or two articles would
        // share one product.
        Check(copy != remembered && Priced(Current(game).Commerce, copy), "duplicate identity");
        return;
    }
    case 4:
        game.ChooseAcquisition(Current(game));
        Pick(game, FreeRow);
        Check(Current(game).Acquisition == "free" && !Current(game).Commerce, "clearing commerce");
        game.ArticleModel().Undo(false);
        game.RebuildArticle();
        Check(Amount499(Current(game).Commerce), "undo money");
        return;
    case 5: {
        // The driver opened the entry on "4,99".
        game.ArticleText(Form::Backspace);
        // The one backspace before this has to clear the whole entry, not leave 4,9. An empty
        // price is then accepted: the article stays money and draft, with its commerce record
        // removed.
        game.CommitArticleInput();
        game.SaveArticle();
        const NativeArticle& article = Current(game);
        Check(article.Acquisition == "money" && !article.Commerce && article.Status == "draft" && a.studioError.empty(),
              "clear to draft");
        return;
    }
    case 6:
        // Deletes the duplicate, which is still the open article, then returns to the remembered
        // one. That leaves one priced article per kind from this run, which the car's picker check
        // counts on later.
        game.ArticleModel().Delete();
        game.ArticleModel().Open(remembered);
        game.RebuildArticle();
        game.LeaveArticleStudio();
        return;
    default: {
        const auto& rows = game.BrowserRows();
        const auto row = rows.find(remembered);
        Check(row != rows.end() && CatalogBrowser::RowPrice(row->second).find("USD 4,99") != std::string::npos,
              "browser lacks USD price");
        if (wheel) Capture(game, "commerce-catalog");
        return;
    }
    }
}

// Final 0: no money for a sound or a pack, then a duplicated car staged in dollars, saved as a draft
// and refused a price of three decimals.
void CarDraft(CatalogEditorGame& game, std::string& remembered)
{
    for (const int kindIndex : {Sound, Pack}) {
        const std::string kind(ArticleKinds::Kinds[static_cast<std::size_t>(kindIndex)]);
        game.EnterArticleStudio();
        game.SelectArticleKind(kindIndex);
        game.ArticleModel().Create(kind);
        game.ChooseAcquisition(Current(game));
        Check(Dialog(game).IsOpen() && Rows(game) == 5, "money offered for " + kind);
        Back(game);
        game.LeaveArticleStudio();
    }
    game.ChooseCategory(0);
    remembered = game.Context().carModel->DuplicateVehicle();
    game.RebuildModel();
    game.Modes().catalogHomeOn = false;
    game.OpenMetadata();
    FormPress(game, Form::AcquisitionField);
    Check(Dialog(game).IsOpen() && Rows(game) == 6, "car choices");
    Pick(game, MoneyRow);
    const Form& form = game.DataForm().fields;
    Check(form.formAcquisition == "money" && form.formPriceText.empty(), "car money staging");
    Apply(game);
    game.SaveAuto();
    Check(!game.Modes().formOpen && Car(game).Acquisition == "money" && !Car(game).Commerce &&
              Car(game).Status == "draft",
          "car draft save");
    game.OpenMetadata();
    TypePrice(game, "4.999");
    Apply(game);
    // A refused price leaves the form open with its error and the car without commerce. The next
    // step types into this same open form.
    Check(game.Modes().formOpen && !game.DataForm().fields.formError.empty() && !Car(game).Commerce,
          "car invalid decimal");
    Capture(game, "commerce-car-invalid");
}

// Final 1: the car priced in dollars, saved and reopened.
void CarPrice(CatalogEditorGame& game, const std::string& remembered)
{
    TypePrice(game, "4.99");
    Apply(game);
    game.SaveAuto();
    Check(!game.Modes().formOpen && Priced(Car(game).Commerce, remembered), "car apply");
    game.OpenMetadata();
    Check(game.DataForm().fields.formPriceText == "4,99", "car reopen");
    Capture(game, "commerce-car");
}

// The workspace's priced articles made ready, as a publication would need them.
void MarkPricedReady(CatalogEditorGame& game)
{
    const ArticleStore& store = game.ArticleModel().Store();
    const LocalCatalogStore& local = game.Context().carModel->LocalStore();
    for (NativeArticle& article : store.Load(false)) {
        if (article.Acquisition != "money" || !article.Commerce) continue;
        article.Status = "ready";
        // Thumbnail bytes are read back because Save takes them next to the article; an article
        // without one passes an empty list.
        std::vector<std::uint8_t> thumbnail;
        if (article.Thumbnail) {
            std::ifstream file(local.Asset(*article.Thumbnail), std::ios::binary);
            thumbnail.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        store.Save(article, thumbnail);
    }
}

// Final 2: cancel, the switch to spyres and its undo, then the accessory picker.
void CarCommerce(CatalogEditorGame& game, const std::string& remembered)
{
    EditorWorkspace& cars = *game.Context().carModel;
    // The form is still open from the step before. Free is staged in it, cancel closes it, and
    // reopening must show the car's own money and 4,99 again.
    game.ChooseVehicleAcquisition();
    Pick(game, FreeRow);
    game.MetadataInput(MenuInput::Cancelled());
    game.OpenMetadata();
    {
        const Form& form = game.DataForm().fields;
        Check(form.formAcquisition == "money" && form.formPriceText == "4,99", "car cancel changed commerce");
    }
    game.ChooseVehicleAcquisition();
    Pick(game, SpyresRow);
    TypePrice(game, "1200");
    Apply(game);
    // Spyres are whole units here: 1200 goes into Price as 1200 and the dollar record is removed.
    // One undo must bring that record back.
    Check(!Car(game).Commerce && Car(game).Price == 1200 && Car(game).Acquisition == "spyres", "car spyres switch");
    cars.Undo();
    Check(Priced(Car(game).Commerce, remembered), "car undo");

    game.OpenVehicleEquipment();
    // The priced articles are still drafts at this point, so the picker should have nothing to
    // offer; MarkPricedReady below changes that.
    Check(game.OptionalAccessories() && game.EquipmentItems().empty(), "draft/free/base parts leaked into options");
    game.CloseVehicleEquipment();

    MarkPricedReady(game);
    game.OpenVehicleEquipment();
    for (int slot = 1; slot <= SlotCount; ++slot) {
        game.SelectEquipmentRow(slot);
        const std::vector<std::string> items = game.EquipmentItems();
        // With one ready, priced article per kind, slots 1 to 7 should list one item apiece.
        // Pressing its row must store that id in the slot and leave no problem there.
        Check(items.size() == 1, "picker must show one eligible part for " + std::to_string(slot));
        game.VehicleEquipmentInput(MenuInput::PointedAt(PickerRow, true, false));
        const std::optional<GarageSelection>& reference = cars.Document().Current().Reference;
        Check(!game.SlotProblem(slot) && reference && reference->At(slot) == items.front(), "picker lost explicit choice");
    }
    game.SelectEquipmentRow(1);
    Capture(game, "body-options-wheel");
}

// Final 3: a copy of the car without the body-options model, about to be converted.
void ConversionPreview(CatalogEditorGame& game)
{
    EditorWorkspace& cars = *game.Context().carModel;
    game.CloseVehicleEquipment();
    LocalVehicle copy = Car(game);
    // The copy keeps the car's id, so the draft is stored under the same id. It takes the live
    // calibration from the document, loses its purchase model, and is reopened so that the editor
    // works on the stored version.
    copy.Calibration = cars.Document().Current();
    copy.PurchaseModel.reset();
    copy.DefaultBodyOffer = false;
    cars.LocalStore().Draft(copy);
    cars.ReopenAuthoring({copy.Id});
    game.OpenMetadata();
    game.ChooseVehicleAcquisition();
    Pick(game, SpyresRow);
    TypePrice(game, "101");
    FormPress(game, Form::ConvertField);
    Check(Dialog(game).IsOpen() && Rows(game) == 9, "missing conversion preview");
    Capture(game, "body-options-conversion");
}

// Final 4: a cancelled conversion changes nothing; a confirmed one offers accessories with issues.
void Convert(CatalogEditorGame& game)
{
    Back(game);
    // Backing out of the dialog must leave the form unconverted and still convertible, as the next
    // press opens the same dialog and row 1 confirms it.
    Check(game.CanConvert() && !game.DataForm().fields.convertToBody, "cancel converted kit");
    FormPress(game, Form::ConvertField);
    Pick(game, 1);
    Apply(game);
    // Starts from whether accessories are optional and then needs a problem in each slot from 1 to
    // 7; the loop stops at the first slot without one, which fails the check.
    bool problems = game.OptionalAccessories();
    for (int slot = 1; slot <= SlotCount && problems; ++slot) problems = game.SlotProblem(slot).has_value();
    Check(problems, "conversion changed references or lost issues");
}

} // namespace

MenuInput CatalogEditorGame::CommerceSmokeInput()
{
    if (ScriptedRun::Holds(*this, Gate)) return MenuInput();
    ScriptedState& s = *scripted_;
    const int step = ScriptedRun::Consume(s.commerceStep);
    if (step < CarPhase) {
        // Sub-step 5 needs the entry opened on the saved price first, which is done here at steps
        // such as 5 and 13, before ArticleStep sends its backspace.
        if (step % SubSteps == 5) OpenArticleEntry("price", "4,99");
        ArticleStep(*this, step / SubSteps, step % SubSteps, s.commerceId);
        return MenuInput();
    }
    switch (step - CarPhase) {
    case 0: CarDraft(*this, s.commerceId); break;
    case 1: CarPrice(*this, s.commerceId); break;
    case 2: CarCommerce(*this, s.commerceId); break;
    case 3: ConversionPreview(*this); break;
    case 4:
        Convert(*this);
        SuiteRun::Pass("COMMERCE_GPU_PASS: all eight editors, selectors, exact decimal input, invalid input, "
                       "pending/readiness, save/reopen, duplicate, clearing, undo, cancellation, browser USD display; "
                       "isolated local catalog only.");
        Exit();
        break;
    default: break;
    }
    return MenuInput();
}

} // namespace kitmoor
