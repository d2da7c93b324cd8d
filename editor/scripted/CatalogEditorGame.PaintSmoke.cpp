/*
 * Proves paint controls by drawing a model off screen before and after a change and comparing the
 * pixels: some changes must be visible, others must alter nothing. PaintSmokeInput runs the stages
 * in order: the car body first, then a cannon article once the body's capture has been taken, and
 * finally the exit. Two flags in the scripted state record which stages are done. Both stages draw
 * through PaintRenders::Mesh, whose fixed camera and background make pictures comparable, and save
 * each picture as a PNG for a person to look at.
 */
#include "editor/checks/SuiteRun.h"
#include "editor/scripted/PaintRenders.h"
#include "editor/scripted/RenderCheck.h"
#include "editor/scripted/ScriptedRun.h"
#include "editor/scripted/ScriptedState.h"
#include "editor/shell/CatalogEditorGame.h"
#include "editor/shell/ControlIds.h"
#include "shared/catalog/CatalogMeshReader.h"
#include "shared/catalog/NativePaint.h"
#include "shared/render/CatalogRenderer.h"
#include "shared/render/GarageThumbnails.h"
#include "support/Errors.h"
#include "support/JsonWriter.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

namespace {

constexpr std::string_view ItemTag = "ITEM_PAINT_GPU";
constexpr std::string_view ItemPass = "ITEM_PAINT_GPU_PASS: paint tab, live slider, isolated item finish, optional "
                                      "body color, protected material pixel equality. Temporary workspace.";
// The same clear colour for each picture, so a pixel that differs can come only from the model
// drawn over it.
constexpr Color Background{23, 23, 41};
// Tuned to the shipped "super-muscle" and the shipped default cannon.
constexpr int Visible = 150;

// Body-finish fields of the calibration: the inspector's control id less 400.
constexpr int FinishField = 28;
// Metalness, roughness and red follow the finish field in the calibration; their order must match
// the indices that Value and Change take.
constexpr int MetalField = 29;
constexpr int RoughField = 30;
constexpr int RedField = 31;
constexpr int PaintTab = 4;
constexpr int CannonKind = 1;
constexpr int CannonSlot = 2;

// Throws, so code after a failed test may rely on the tested condition.
[[noreturn]] void Fail(const std::string& message) { throw IoError("PAINT_GPU: " + message); }

void Check(bool condition, std::string_view message) { ScriptedRun::Check(ItemTag, condition, message); }

// Beside the captures; unlike a capture, the folder must already exist.
std::filesystem::path Write(const RenderCheck& check, const CatalogEditorGame& game, std::string_view separator,
                            std::string_view name)
{
    // Builds the file name from the capture's stem. A capture path of out/paint.png with the
    // separator "-item-" and the name "original" gives out/paint-item-original.png. With no
    // capture path the file goes to the current folder.
    const std::filesystem::path capture(game.CapturePath().value_or(""));
    const std::filesystem::path file =
        capture.parent_path() / (capture.stem().string() + std::string(separator) + std::string(name) + ".png");
    std::ofstream stream(file, std::ios::binary | std::ios::trunc);
    if (stream) check.Target()->SaveAsPng(stream, check.Width(), check.Height());
    // Closing flushes the stream, so the test below catches a failed flush as well as a failed
    // open.
    stream.close();
    if (!stream) throw IoError("Could not write " + file.string());
    return file;
}

// Finish is fixed at 1, because with the finish off the other values do not show.
BodyCalibration Body(float metalness, float roughness, Vector3 colour)
{
    BodyCalibration body;
    body.Finish = 1.0f;
    body.Metalness = metalness;
    body.Roughness = roughness;
    body.Red = colour.X;
    body.Green = colour.Y;
    body.Blue = colour.Z;
    return body;
}

void BodyCheck(CatalogEditorGame& game)
{
    EditorContext& c = game.Context();
    c.carModel->Select("super-muscle");
    game.RebuildModel();
    game.Modes().catalogHomeOn = false;

    // The body needs at least one unlit part for this check to mean anything. A mesh with no parts
    // at all fails here too, since none_of is true for an empty list.
    const std::vector<CatalogMeshPart> parts = CatalogMeshReader::Read(c.previewData->AssetPath("body.mesh"));
    if (std::none_of(parts.begin(), parts.end(), [](const CatalogMeshPart& part) { return !part.Lit; }))
        Fail("fixture must contain unlit material");

    RenderCheck check(game.GraphicsDevice(), PaintRenders::Side, PaintRenders::Side);
    // Draws the body with the current calibration, saves the picture beside the captures, prints
    // its path and returns the pixels for comparison.
    const auto render = [&](std::string_view name) {
        std::vector<Color> pixels = PaintRenders::Body(game, check);
        const std::filesystem::path file = Write(check, game, "-", name);
        std::cout << "PAINT_CAPTURE: " << file.string() << std::endl;
        return pixels;
    };
    const auto set = [&](int index, float value) { PaintRenders::Set(game, index, value); };

    set(FinishField, 0.0f);
    set(MetalField, 0.0f);
    set(RoughField, 0.0f);
    // With the finish at 0, metalness and roughness go from 0 to 1 between two pictures. Not a
    // single pixel may differ.
    const std::vector<Color> original = render("original");
    set(MetalField, 1.0f);
    set(RoughField, 1.0f);
    if (Changed(original, render("disabled")) != 0) Fail("finish disabled changed original material");

    // The field has to be scrolled into view before its rectangle is used for the press.
    game.Inspector().layout.RevealField(FinishField);
    game.EditMenu(ScriptedRun::Press(game, ControlId::FirstField + FinishField), false);
    NativeChoiceDialog& dialog = c.choiceDialog;
    if (!dialog.IsOpen()) Fail("finish selector missing");
    // Moves one row down and confirms. The finish was 0 until now, so a value of 1 proves that the
    // dialog wrote it.
    dialog.Update(MenuInput::Moved(0, 1), 0.0f);
    dialog.Update(MenuInput::Confirmed(), 0.0f);
    if (c.carModel->Document().Current().Value(FinishField) != 1.0f) Fail("finish toggle failed");

    set(MetalField, 0.0f);
    set(RoughField, 0.1f);
    // The pictures change one value at a time. Metalness and roughness go from 0 and 0.1 to 1 and
    // 0.1, then to 1 and 1, so each difference has a single cause.
    const std::vector<Color> metal0 = render("metal-0");
    set(MetalField, 1.0f);
    const std::vector<Color> metal1 = render("metal-1");
    set(RoughField, 1.0f);
    const std::vector<Color> rough1 = render("rough-1");
    // Counts of changed pixels. At least 150 are required here, so 149 fails and 150 passes.
    const int metal = Changed(metal0, metal1);
    const int rough = Changed(metal1, rough1);
    if (metal < Visible || rough < Visible)
        Fail("controls invisible; metal=" + std::to_string(metal) + ", rough=" + std::to_string(rough));
    set(RedField, 0.3f);
    if (Changed(rough1, render("tinted")) < Visible) Fail("tint regression");

    // Sends the calibration through JSON text and parses it again. Red gets a tolerance because
    // 0.3 has no exact binary form, while 1 does.
    const JsonPtr json = c.carModel->Document().Current().Json();
    const BodyCalibration saved =
        VehicleCalibration::Parse(JsonWriter::Indented(json.get())).Body.value_or(BodyCalibration{});
    if (saved.Metalness != 1.0f || saved.Roughness != 1.0f || std::abs(saved.Red - 0.3f) > 0.001f)
        Fail("saved values lost");

    set(RedField, 1.0f);
    set(MetalField, 0.8f);
    set(RoughField, 0.25f);
    // The values set just above are chosen for the capture and differ from the tested ones; the
    // metalness row is scrolled into view to show them.
    game.Inspector().layout.RevealField(MetalField);
    c.pendingCapture = "paint";
    game.Scripted().paintDone = true;
    SuiteRun::Pass("PAINT_GPU_PASS: original preserved with finish off; metal changed " + std::to_string(metal) +
                   " pixels; roughness changed " + std::to_string(rough) +
                   "; tint and serialized calibration verified. Isolated workspace.");
}

} // namespace

// Change takes a difference, not a target: going from 0.25 to 1 passes 0.75. The metadata is
// handed back unchanged, and ApplyDraft follows so that the next picture shows the new value. The
// reference to the current calibration should not be read after ReplaceState.
void PaintRenders::Set(CatalogEditorGame& game, int index, float value)
{
    CalibrationDocument& document = game.Context().carModel->Document();
    const VehicleCalibration& current = document.Current();
    document.ReplaceState(current.Change(index, value - current.Value(index)), document.MetadataState());
    game.ApplyDraft();
}

// Looks at the centre of the mesh from a fixed diagonal, at the length of its bounding box
// diagonal times the margin. A box of 4 by 2 by 4 has a diagonal of 6, so a margin of 1.05 puts
// the eye 6.3 away. The far plane is at 100, and the aspect of 1 suits the square target.
std::vector<Color> PaintRenders::Mesh(RenderCheck& check, CatalogRenderer& renderer, std::string_view key,
                                      float margin, float nearPlane)
{
    const BoundingBox bounds = renderer.MeshBounds(key);
    const Vector3 centre = (bounds.Min + bounds.Max) * 0.5f;
    const float distance = (bounds.Max - bounds.Min).Length() * margin;
    const Vector3 eye = centre + Vector3::Normalize({-1.0f, 0.65f, -1.0f}) * distance;
    check.Bind();
    check.Device().Clear(Background);
    renderer.Begin(Matrix::CreateLookAt(eye, centre, Vector3::UnitY),
                   Matrix::CreatePerspectiveFieldOfView(0.7f, 1.0f, nearPlane, 100.0f), std::nullopt);
    renderer.Draw(key, Matrix::Identity, std::nullopt, true, false, false, 1.0f);
    // Drawing to the target ends before its pixels are read back.
    check.Unbind();
    return check.Pixels();
}

std::vector<Color> PaintRenders::Body(CatalogEditorGame& game, RenderCheck& check)
{
    // The preview renderer may be absent, and Mesh takes it by reference, so a null has to stop
    // here.
    CatalogRenderer* renderer = game.Context().previewRenderer.get();
    if (!renderer) throw InvalidOperationError("No car preview to paint.");
    return Mesh(check, *renderer, "body", 1.05f, 0.05f);
}

// First drives the studio's own controls and checks that they reach the renderer, then sets paints
// on the renderer directly for the pixel comparisons, and finally returns to the controls for
// protecting a part.
void CatalogEditorGame::ItemPaintGpu()
{
    ArticleStudioState& a = article_;
    EnterArticleStudio();
    SelectArticleKind(CannonKind);
    // Works on a newly created cannon, so the result does not depend on what other articles hold.
    ArticleModel().Create("cannon");
    RebuildArticle();

    const Vector2 tab = ScriptedRun::Centre(ArticleTabBounds(PaintTab));
    ArticleClick(tab.X, tab.Y);
    Check(a.articleTab == PaintTab, "paint tab did not open");
    PaintControlClick("inheritColor");
    // Reads the paint back from the article's model, which shows that the checkbox changed the
    // stored data and not just the control.
    const std::optional<NativePaint> model = NativePaint::FromModel(ArticleModel().Current()->Model.get());
    Check(model && model->InheritColor, "inherit checkbox");

    // Stands in for a drag: the slider is named as held, moved to an x position and let go. The
    // check below expects metalness above 0.7 there.
    a.activeSlider = "metalness";
    SetArticleSlider(true, 1073.0f);
    a.activeSlider.reset();
    Check(a.articleRenderer != nullptr, "live slider did not update paint");
    const std::string key = GarageThumbnails::Mesh(a.articleRenderer->Data(), CannonSlot);
    // Looks the paint up afresh through the article renderer on each call, because a rebuild can
    // replace that renderer. A result must not be kept across a rebuild.
    const auto paintOf = [&]() -> const NativePaint* {
        const auto& paints = a.articleRenderer->Data().Paints;
        const auto found = paints.find(key);
        return found == paints.end() ? nullptr : &found->second;
    };
    const NativePaint* live = paintOf();
    Check(live && live->Mode == 2 && live->Metalness > 0.7f, "live slider did not update paint");
    // Copied, because the SetPaint calls below change the entry that live points to. A white tint
    // and no protected parts give the comparisons a neutral start.
    NativePaint base = *live;
    base.Tint = Vector3::One;
    base.ProtectedParts.clear();

    {
        RenderCheck check(GraphicsDevice(), PaintRenders::Side, PaintRenders::Side);
        CatalogRenderer& renderer = *a.articleRenderer;
        const auto render = [&](std::string_view name) {
            std::vector<Color> pixels = PaintRenders::Mesh(check, renderer, key, 1.15f, 0.03f);
            Write(check, *this, "-item-", name);
            return pixels;
        };
        // Starts from base each time, so changes made for one picture do not carry over into the
        // next.
        const auto paint = [&](auto change) {
            NativePaint changed = base;
            change(changed);
            renderer.SetPaint(key, changed);
        };
        // The two bodies differ in metalness and roughness as well as colour, so an independent
        // item has to ignore all three.
        const BodyCalibration red = Body(0.15f, 0.45f, {1.0f, 0.2f, 0.2f});
        const BodyCalibration blue = Body(1.0f, 0.0f, {0.2f, 0.2f, 1.0f});

        renderer.SetBody(red);
        paint([](NativePaint& p) { p.InheritColor = false; });
        const std::vector<Color> independent = render("independent");
        renderer.SetBody(blue);
        Check(Changed(independent, render("independent-blue-car")) == 0, "body overwrote independent item");
        paint([](NativePaint& p) { p.InheritColor = true; });
        const std::vector<Color> inheritBlue = render("inherit-blue");
        renderer.SetBody(red);
        // An item that inherits its colour must change with the body by more than 150 pixels;
        // exactly 150 fails here, unlike in the body check.
        Check(Changed(inheritBlue, render("inherit-red")) > Visible, "inherit color invisible");
        paint([](NativePaint& p) { p.Mode = 0; });
        // With mode 0 as the reference, the next picture keeps the base mode but protects all
        // parts, indices 0 to count - 1. It must match pixel for pixel.
        const std::vector<Color> original = render("original");
        const int parts = static_cast<int>(renderer.Parts(key).size());
        paint([&](NativePaint& p) {
            for (int i = 0; i < parts; ++i) p.ProtectedParts.push_back(i);
        });
        Check(Changed(original, render("protected")) == 0, "protected material changed");
        // Puts the base paint back, so the part selector does not start with everything protected.
        renderer.SetPaint(key, base);

        PaintControlClick("paintPart");
        Check(context_.choiceDialog.IsOpen(), "material selector missing");
        // Confirms the row already selected in the dialog, whichever part that is; the check
        // further down reads selectedPaintPart instead of assuming a number.
        context_.choiceDialog.Update(MenuInput::Confirmed(), 0.0f);
        Check(a.isolatePaintPart, "material selection did not isolate preview");
        // The protection is an edit: the preview is built again.
        PaintControlClick("paintProtected");
        // The renderer reference taken at the start of this block may be stale after the rebuild,
        // so the paint is fetched through the state again. If there is no renderer or no paint,
        // the empty list makes the check fail instead of a null being read.
        const NativePaint* guarded = a.articleRenderer ? paintOf() : nullptr;
        const std::vector<std::int32_t> none;
        const std::vector<std::int32_t>& protectedParts = guarded ? guarded->ProtectedParts : none;
        Check(std::find(protectedParts.begin(), protectedParts.end(), a.selectedPaintPart) != protectedParts.end(),
              "protect material toggle not propagated");
        // A second click takes the protection off again before the capture.
        PaintControlClick("paintProtected");
    }

    // Shows the whole item in its context again, scrolled back to the start, for the capture.
    a.isolatePaintPart = false;
    a.showContext = true;
    ResetArticleScroll();
    context_.pendingCapture = "item-paint";
    scripted_->itemPaintDone = true;
    SuiteRun::Pass(ItemPass);
}

// Called for a frame's input and returns neutral input throughout, since the stages act on the
// editor directly.
MenuInput CatalogEditorGame::PaintSmokeInput()
{
    if (ScriptedRun::WarmingUp(*this)) return MenuInput();
    ScriptedState& s = *scripted_;
    if (!s.paintDone) {
        BodyCheck(*this);
        return MenuInput();
    }
    // A capture still pending must be taken first; otherwise the next stage would change the
    // screen, or the editor would exit, before it was saved.
    if (context_.pendingCapture) return MenuInput();
    if (s.itemPaintDone) Exit();
    else ItemPaintGpu();
    return MenuInput();
}

} // namespace kitmoor
