/*
 * Draws a frame of the article studio: the 3D scene in its own pass, then the panels and dialogs
 * over it, then the finished surface to the screen. DrawArticleScene also serves thumbnails, where
 * a flag drops the guides, the audition motion and the surrounding car context. ArticleSceneBox
 * decides what has to fit in view, the camera turns that box into matrices, and meshes, primitives
 * and particles share those matrices so that they line up. The draft is read here and not edited.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/article/ArticleChoices.h"
#include "editor/article/ArticleControls.h"
#include "editor/article/ArticleStudioRules.h"
#include "editor/article/ArticleStudioTexts.h"
#include "editor/article/ParticleBox.h"
#include "editor/shell/EditorPalette.h"
#include "editor/vehicle/EditorParameter.h"
#include "core/Vehicle.h"
#include "framework/graphics/GraphicsDevice.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/render/GarageThumbnails.h"
#include "support/Text.h"

#include <algorithm>
#include <string>

namespace kitmoor {

namespace {

using Texts = ArticleStudioTexts;
using Palette = EditorPalette;
using Rules = ArticleStudioRules;

constexpr float SceneAspect = 914.0f / 441.0f;
constexpr Color Clear{23, 23, 41};
constexpr Color Dim{21, 17, 38};
constexpr Color EntryPanel{36, 29, 55};
constexpr Color BoxFill{23, 21, 38};
constexpr Color Cyan{57, 217, 238};
constexpr Rectangle Whole{0, 0, 1280, 800};
constexpr Rectangle EntryBox{302, 325, 678, 54};
constexpr float ShadowStrength = 0.38f;
constexpr float ShadowHeight = 0.001f;
// Without live particles an effect is framed in this box.
constexpr float EffectReach = 1.2f;
// Thumbnail particles are widened a little more than the studio's framing ones.
constexpr float ThumbnailParticleExtent = 0.03f;
constexpr float MuzzleCube = 0.025f;

BoundingBox Merged(const BoundingBox& a, const BoundingBox& b) { return BoundingBox::CreateMerged(a, b); }

} // namespace

void CatalogEditorGame::DrawArticleStudio()
{
    EditorContext& c = context_;
    const ArticleStudioState& a = article_;
    // Begin and Present bracket the frame: the scene and the interface are both drawn to the
    // surface before it is shown. The capture comes last, after presentation.
    c.surface->Begin(EditorContext::RenderQuality, EditorContext::Multisamples);
    GraphicsDevice().Clear(Clear);
    DrawScenePass(ArticleControls::Scene, [this] { DrawArticleScene(false, SceneAspect); });
    BeginUi();
    // Order is stacking here: what is drawn later covers what came before, so the dialogs follow
    // the workspace. The batch's End stays outside the lambda, so leaving the lambda early does
    // not by itself skip it.
    Guarded("MOSTRAR LA PANTALLA", [&] {
        DrawArticleWorkspace();
        DrawLightingSelector();
        if (a.textField) DrawArticleEntry();
        if (a.archiveConfirmOpen) DrawArticleArchive();
        if (modes_.categoryPickerOpen) DrawCategoryPicker();
        c.choiceDialog.Draw(*c.ui);
        DrawReadiness();
        DrawLoopEditor();
    });
    c.spriteBatch->End();
    c.surface->Present(*c.spriteBatch, Color::Black);
    CaptureSmoke();
}

// Gives the box the camera must fit. An effect without context is framed by its particles, since
// its renderer's bounds say nothing about how far they fly; other articles use the mesh bounds,
// widened by effectFrame when context is shown. Without a renderer the box is a default one.
BoundingBox CatalogEditorGame::ArticleSceneBox(bool thumbnail) const
{
    const ArticleStudioState& a = article_;
    if (!a.articleRenderer) return BoundingBox();
    const std::string_view kind = ArticleKind();
    const bool context = a.showContext && !thumbnail;
    const BoundingBox base = GarageThumbnails::Bounds(*a.articleRenderer);
    if (ArticleKinds::Effect(kind) && !context) {
        // The fallback runs from -1.2 to 1.2 on each axis, a cube 2.4 wide. A thumbnail replaces
        // it with the particles alive at that moment, the studio view with the stored effectFrame,
        // when there is one.
        BoundingBox particles(Vector3(-EffectReach), Vector3(EffectReach));
        if (thumbnail && a.articleEffects) {
            if (const std::optional<BoundingBox> live = ParticleBox::Live(*a.articleEffects, ThumbnailParticleExtent))
                particles = *live;
        } else if (!thumbnail && a.effectFrame) {
            particles = *a.effectFrame;
        }
        // A projectile also has a mesh of its own, which must stay in frame together with its
        // particles.
        return kind == "projectile" ? Merged(particles, base) : particles;
    }
    if (context && a.effectFrame) return Merged(base, *a.effectFrame);
    return base;
}

void CatalogEditorGame::DrawArticleScene(bool thumbnail, float aspect)
{
    EditorContext& c = context_;
    ArticleStudioState& a = article_;
    const std::string_view kind = ArticleKind();
    // These two returns come before the renderer check because an engine thumbnail and a waveform
    // are drawn by other functions. A sound without peaks falls through to that check.
    if (thumbnail && kind == "engine") return DrawEngineThumbnail(aspect);
    if (kind == "sound" && !a.waveformPeaks.empty()) return DrawArticleWaveform(aspect);
    if (!a.articleRenderer) return;
    CatalogRenderer& renderer = *a.articleRenderer;
    const CatalogData& data = renderer.Data();
    const int row = ArticleKinds::Row(kind);
    const bool model = ArticleKinds::Model(kind);
    const bool effect = ArticleKinds::Effect(kind);
    const std::string mesh = model ? GarageThumbnails::Mesh(data, row) : std::string("body");
    const bool context = a.showContext && !thumbnail;

    const BoundingBox box = ArticleSceneBox(thumbnail);
    const StudioOrbitCamera::ViewMatrices m = ArticleCamera().Matrices(box, aspect, thumbnail, kind == "wheel");
    // Primitives, guides and renderer all start from the same matrices. The box and camera must be
    // settled before this point, as changing them later would misalign the passes.
    c.primitives->Begin(m.View, m.Projection, std::nullopt);
    if (!thumbnail && studio_.guides) studio_.guides->Grid(m.View, m.Projection);
    renderer.Begin(m.View, m.Projection, c.PreviewLight(thumbnail));

    const EquipmentAudition* audition = a.articleAudition.get();
    // Starts true for kinds without a model and for context views. The isolated paint part clears
    // it, so a single part is shown without the car even when context is on.
    bool car = !model || context;
    if (model && a.articleTab == ArticleTab::Paint && a.isolatePaintPart && !thumbnail) {
        const int parts = static_cast<int>(renderer.Parts(mesh).size());
        // The selection may be left over from a mesh with more parts: with 3 parts, a selection of
        // 5 draws part 2. The inner max keeps the upper bound at 0 when there are no parts,
        // because clamp needs its low bound not to exceed its high one.
        renderer.Draw(mesh, Matrix::Identity, std::clamp(a.selectedPaintPart, 0, std::max(0, parts - 1)));
        car = false;
    } else if (model && !context) {
        // Thumbnails keep the identity pose, so a saved picture does not depend on how far the
        // audition has turned the wheel or spun the projectile.
        Matrix world = Matrix::Identity;
        if (!thumbnail && audition && kind == "wheel") world = Matrix::CreateRotationX(audition->WheelAngle());
        if (!thumbnail && audition && kind == "projectile")
            world = CatalogRenderer::ProjectileTransform(Vector3::Zero, Vector3(0.0f, 0.0f, -1.0f), audition->Spin());
        renderer.Draw(mesh, world);
        if (!thumbnail && kind == "cannon") DrawMuzzle();
    }
    // An effect brings the car only in the studio's context view. Nitro without context, for
    // example, reaches this line with car true if it has no model, and is still drawn as particles
    // alone.
    if (car && !(effect && (!context || thumbnail))) {
        // These three kinds are previewed with the audition's body motion and wheel angle, or at
        // rest when there is no audition. Other kinds, and thumbnails, use the plain studio car.
        if (!thumbnail && (kind == "wheel" || kind == "nitro" || kind == "engine")) {
            const BoundingBox body = renderer.MeshBounds("body");
            Vector3 centre = (body.Min + body.Max) * 0.5f;
            // The shadow lies at a fixed height just above zero, however high the body's own
            // centre is.
            centre.Y = ShadowHeight;
            c.primitives->SoftShadow(centre, body.Max - body.Min, 0.0f, ShadowStrength);
            renderer.CalibrationPreview(true, true, true, audition ? audition->BodyMotion() : Matrix::Identity,
                                        std::nullopt, 1.0f, audition ? audition->WheelAngle() : 0.0f);
        } else {
            DrawStudioCar(renderer, m.View, m.Projection, thumbnail);
        }
    }
    // Particles follow the meshes, so whatever depth the meshes have written is there when they
    // are drawn. A missing simulation or particle renderer just leaves them out.
    if (effect && a.articleEffects && a.effectsRenderer) a.effectsRenderer->Draw(*a.articleEffects, m.View, m.Projection);
}

void CatalogEditorGame::DrawArticleWaveform(float aspect)
{
    PrimitiveRenderer& primitives = *context_.primitives;
    const std::vector<float>& peaks = article_.waveformPeaks;
    const Matrix view = Matrix::CreateLookAt(Vector3(0.0f, 0.0f, 3.0f), Vector3::Zero, Vector3::Up);
    // The height is the width divided by the aspect, so a unit measures the same both ways and the
    // bars are not stretched by the shape of the target.
    const Matrix projection = Matrix::CreateOrthographic(2.7f, 2.7f / aspect, 0.01f, 10.0f);
    primitives.Begin(view, projection, std::nullopt);
    const float n = static_cast<float>(peaks.size());
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        // Bars start at -1.1 and step by 2.2/n. With 4 peaks they stand at -1.1, -0.55, 0 and
        // 0.55, each 0.425 wide, which leaves a gap of 0.125. The minimum height of 0.015 keeps
        // silent stretches visible as a thin line.
        const float x = 2.2f * static_cast<float>(i) / n - 1.1f;
        const Matrix world = Matrix::CreateScale(1.7f / n, std::max(peaks[i], 0.015f), 0.01f) *
                             Matrix::CreateTranslation(x, 0.0f, 0.0f);
        primitives.Mesh(primitives.Cube, world, Cyan);
    }
}

void CatalogEditorGame::DrawMuzzle()
{
    const NativeArticle* article = OpenArticle();
    const JsonNode* values = article ? article->Model.get() : nullptr;
    // A missing or non-object model gives the fallback for each axis, so the marker then stands at
    // (0, 0.1, -0.3).
    const auto read = [values](std::string_view key, float fallback) {
        return values && values->IsObject() ? ArticleKinds::F(values, key, fallback) : fallback;
    };
    const Vector3 muzzle(read("muzzleX", 0.0f), read("muzzleY", 0.1f), read("muzzleZ", -0.3f));
    PrimitiveRenderer& primitives = *context_.primitives;
    // Scale comes before translation; the other way round, the muzzle position would be scaled by
    // 0.025 too and the marker would sit close to the origin.
    primitives.Mesh(primitives.Cube, Matrix::CreateScale(MuzzleCube) * Matrix::CreateTranslation(muzzle), Cyan);
}

void CatalogEditorGame::DrawStudioCar(CatalogRenderer& renderer, const Matrix& view, const Matrix& projection,
                                      bool thumbnail)
{
    PrimitiveRenderer& primitives = *context_.primitives;
    const BoundingBox body = renderer.MeshBounds("body");
    Vector3 centre = (body.Min + body.Max) * 0.5f;
    centre.Y = ShadowHeight;
    primitives.SoftShadow(centre, body.Max - body.Min, 0.0f, ShadowStrength);
    // The shadow went through the primitives, so the renderer is begun again with the same
    // matrices before it draws the car.
    renderer.Begin(view, projection, context_.PreviewLight(thumbnail));
    // A temporary vehicle filled from the renderer's catalog data, so drawing the studio car
    // changes no other vehicle.
    Vehicle vehicle;
    renderer.Data().Apply(vehicle);
    // The car's own shadow would darken the one drawn above a second time.
    renderer.Car(vehicle, 0.0f, primitives, 0.0f, false);
}

void CatalogEditorGame::DrawArticleMetadata(const NativeArticle& article)
{
    NativeUi& ui = *context_.ui;
    ArticleButton(ArticleControls::Description, Texts::DescriptionLabel(article), false, true);
    ui.SelectField(ArticleControls::Rarity, Texts::RarityLabel(article), false);
    ui.SelectField(ArticleControls::Status, Texts::StatusLabel(article), false);
    ArticleButton(ArticleControls::Price, Texts::PriceLabel(article), false, true);
    ui.SelectField(ArticleControls::Acquisition, Texts::AcquisitionLabel(article), false);
    const std::vector<std::string> links = ArticleLinks();
    // Row i stands for links[i], so the order ArticleLinks returns decides which slot appears
    // where.
    for (std::size_t i = 0; i < links.size(); ++i)
        ui.SelectField(ArticleControls::LinkRow(static_cast<int>(i)),
                       std::string(ArticleChoices::LinkName(links[i])) + ": " + ArticleLinkedName(article, links[i]), false);
}

void CatalogEditorGame::DrawArticleEntry()
{
    NativeUi& ui = *context_.ui;
    const ArticleStudioState& a = article_;
    const NativeArticle* article = OpenArticle();
    // Requires an open text field: textField is dereferenced unchecked, and DrawArticleStudio
    // calls this only when it is set.
    const std::string& key = *a.textField;
    const std::string acquisition = article ? article->Acquisition : std::string();
    // Stays empty when the key is not one of the active numeric fields. The match is copied, so it
    // remains usable after the loop whatever ActiveArticleFields returns.
    std::optional<ArticleField> field;
    for (const ArticleField& active : ActiveArticleFields())
        if (active.Key == key) field = active;

    ui.Panel(Whole, Dim * 0.88f, 0);
    ui.Panel({270, 250, 740, 280}, EntryPanel, 18);
    const std::optional<std::string_view> label =
        field ? std::optional<std::string_view>(field->Label) : std::nullopt;
    // Qualified because plain Text inside this member function names the drawing method.
    Text(kitmoor::Text::ToUpperInvariant(Texts::EntryTitle(key, acquisition, label)), 302.0f, 275.0f, 25.0f, Palette::Light,
         true);
    Framed(EntryBox, BoxFill, Cyan, 9);
    Text(a.textBuffer + "|", 316.0f, 342.0f, 19.0f, Palette::Light, false, 650.0f);
    // A price in money gets its own example and note in place of the field's help and range. With
    // neither case met, both lines stay blank.
    if (key == "price" && acquisition == "money") {
        Text(Texts::MoneyExample, 302.0f, 389.0f, 12.0f, Palette::Muted, false, 678.0f);
        Text(Texts::MoneyLater, 302.0f, 413.0f, 11.0f, Cyan, false, 678.0f);
    } else if (field) {
        Text(EditorParameter::Help(*field, a.articleTab), 302.0f, 389.0f, 12.0f, Palette::Muted, false, 678.0f);
        Text(Texts::RangeLine(*field, EditorParameter::RangeUnit(*field, a.articleTab)), 302.0f, 413.0f, 11.0f, Cyan,
             false, 678.0f);
    }
    // An error takes the place of the key hints on the same line, so the two never overlap.
    if (!a.studioError.empty()) Text(a.studioError, 302.0f, 437.0f, 11.0f, Palette::Error);
    else Text(Texts::EntryKeys, 302.0f, 437.0f, 11.0f, Palette::Muted);
    ArticleButton(ArticleControls::EntryCancel, "CANCELAR", false, true);
    ArticleButton(ArticleControls::EntryApply, "APLICAR", true, true);
}

void CatalogEditorGame::DrawArticleArchive()
{
    // Drawn over the workspace with a stronger dim than the text entry, 0.96 against 0.88. This
    // only shows the question; archiving itself does not happen here.
    context_.ui->Panel(Whole, Dim * 0.96f, 0);
    Text("¿ARCHIVAR ESTE ARTÍCULO?", 340.0f, 315.0f, 35.0f, Palette::Accent, true);
    Text("Se quitará del catálogo local. Los recursos se conservan.", 340.0f, 375.0f, 17.0f, Palette::Light);
    ArticleButton(ArticleControls::ArchiveConfirm, "ARCHIVAR", true, true);
    ArticleButton(ArticleControls::ArchiveCancel, "CANCELAR", false, true);
}

} // namespace kitmoor
