/*
 * Brings a car body in from a GLB file and saves a car together with a rendered picture.
 * ChooseBody only records the chosen path; ImportAuto does the import, checks the textures through
 * a callback, rebuilds the preview and goes back to the previous car if that rebuild fails.
 * SaveAuto applies the draft, renders the composed catalog data offscreen with Thumbnail and hands
 * the PNG to the workspace. Failures that Refusal catches end as notices, and those of a save are
 * also kept by car id.
 */
#include "editor/shell/CatalogEditorGame.h"

#include "editor/article/GlbImporter.h"
#include "editor/shell/ControlIds.h"
#include "editor/shell/Refusal.h"
#include "framework/graphics/BasicEffect.h"
#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/RenderTarget2D.h"
#include "support/Errors.h"
#include "support/ImageHeaders.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

constexpr const char* TextureSizeRefusal = "Las texturas deben medir hasta 8192×8192.";
constexpr const char* ImportElsewhere = "Volvé al catálogo para importar un auto.";
constexpr std::string_view SaveTitle = "NO SE PUDO GUARDAR / ";
constexpr int TextureSideLimit = 8192;
constexpr int ThumbnailWidth = 600;
constexpr int ThumbnailHeight = 408;
constexpr int ThumbnailSamples = 4;
// Equals 600 / 408, the thumbnail's width over its height; change the three together or the
// picture is stretched.
constexpr float ThumbnailAspect = 1.4705882f;
// In radians, about 38 degrees.
constexpr float ThumbnailFieldOfView = 0.6632251f;
constexpr float ThumbnailMargin = 1.1f;

// Tries PNG and then JPEG; the result is empty when neither reader recognises the header.
std::optional<ImageSize> HeaderSize(const ImportedTexture& texture)
{
    if (std::optional<ImageSize> png = ImageHeaders::Png(texture.Bytes)) return png;
    return ImageHeaders::Jpeg(texture.Bytes);
}

} // namespace

// ---- Choosing and importing a body ------------------------------------------------------------------

void CatalogEditorGame::ChooseBody()
{
    try {
        // Without a path the pending import stays as it was.
        if (std::optional<std::string> path = FilePicker().Body("glb")) context_.pendingImport = std::move(path);
    } catch (const IoError& error) {
        context_.carModel->Notice(error.what());
    } catch (const InvalidOperationError& error) {
        context_.carModel->Notice(error.what());
    }
}

void CatalogEditorGame::CheckBodyTextures(const ImportedBody& body)
{
    CheckTextureSides(body, TextureSideLimit, TextureSizeRefusal);
}

void CatalogEditorGame::CheckTextureSides(const ImportedBody& body, int side, std::string_view refusal)
{
    // The header alone decides the size, so an oversized picture is never decoded.
    const auto limit = static_cast<std::uint32_t>(side);
    // All headers are checked before the first decode, so a late oversized texture costs no
    // decoding of the earlier ones. A side of 8192 passes and 8193 is refused. A texture without a
    // readable header passes here and is left to the decoding below.
    for (const ImportedTexture& texture : body.Textures) {
        const std::optional<ImageSize> size = HeaderSize(texture);
        if (size && (size->Width > limit || size->Height > limit)) throw InvalidDataError(std::string(refusal));
    }
    for (const ImportedTexture& texture : body.Textures) {
        std::istringstream stream(std::string(texture.Bytes.begin(), texture.Bytes.end()));
        try {
            // Each texture is decoded only to prove that it loads, then disposed at once. Passing
            // side applies the same limit again, which covers pictures whose header gave no size.
            Texture2D::FromStream(GraphicsDevice(), stream, DefaultColorProcessors::ZeroTransparentPixels, side)
                ->Dispose();
        } catch (const ImageTooLargeError&) {
            throw InvalidDataError(std::string(refusal));
        }
    }
}

void CatalogEditorGame::ImportAuto(const std::string& path)
{
    EditorContext& c = context_;
    EditorWorkspace& cars = *c.carModel;
    if (modes_.driveActive || modes_.closeConfirm || modes_.formOpen) return cars.Notice(ImportElsewhere);
    if (!CommitNumber()) return;
    EndSlider();
    const std::string previous = cars.Selection().Vehicle;
    cars.Recover(true);
    // Tells a failed Import from a failed RebuildModel: only after the second is there a new
    // selection to take back.
    bool imported = false;
    const std::optional<std::string> refusal = Refusal([&] {
        cars.Import(path, &GlbImporter::Read, [this](const ImportedBody& body) { CheckBodyTextures(body); });
        imported = true;
        // Part of the guarded step, so a body that was read but cannot be shown is refused as
        // well.
        RebuildModel();
    });
    if (refusal) {
        if (imported) {
            cars.Select(previous);
            // The previous car's preview comes back; should it fail too, the notice below still says why.
            Refusal([this] { RebuildModel(); });
        }
        cars.Notice("NO SE PUDO IMPORTAR / " + *refusal);
        return;
    }
    // Reached only after a complete import: leaves the home screen, resets search, filter and page
    // before the browser is refreshed, then opens the new car's data form.
    modes_.catalogHomeOn = false;
    home_.searchQuery.clear();
    home_.browserFilter = 0;
    home_.browserPage = 0;
    modes_.searchActive = false;
    RefreshBrowser();
    inspector_.layout.Set(0.0f);
    c.focusId = ControlId::CarData;
    OpenMetadata();
}

// ---- Saving a car with its picture -------------------------------------------------------------------

void CatalogEditorGame::SaveAuto()
{
    EditorWorkspace& cars = *context_.carModel;
    if (!CommitNumber()) return;
    // Taken before the save so that the error, the thumbnail and the shared copy all refer to the
    // same car.
    const std::string id = cars.Selection().Vehicle;
    bool saved = false;
    const std::optional<std::string> refusal = Refusal([&] {
        ApplyDraft();
        // The draft is applied first so that the picture and the saved data both include it.
        const std::vector<std::uint8_t> png = Thumbnail(cars.Compose());
        saved = cars.Save(png);
    });
    if (refusal) {
        saveErrors_[id] = *refusal;
        cars.Notice(std::string(SaveTitle) + *refusal);
        return;
    }
    // A save can fail in two ways: by throwing, handled above, or by returning false with its
    // reason in the workspace's message, handled here.
    if (!saved) {
        // The save line adds its own title to the reason.
        std::string reason = cars.Message();
        if (reason.starts_with(SaveTitle)) reason.erase(0, SaveTitle.size());
        saveErrors_[id] = std::move(reason);
        return;
    }
    // Runs only after a successful save: the cached picture no longer matches the car and is
    // dropped before the item is shared.
    if (context_.thumbnails) context_.thumbnails->Invalidate(id);
    SaveSharedItem(id);
}

// Renders one car into a temporary target and returns the PNG bytes. It borrows the window's
// device, so the render targets and the viewport are noted first and put back on both the normal
// and the failing path.
std::vector<std::uint8_t> CatalogEditorGame::Thumbnail(const CatalogData& data)
{
    kitmoor::GraphicsDevice& device = GraphicsDevice();
    const std::vector<RenderTargetBinding> targets = device.GetRenderTargets();
    const Viewport viewport = device.Viewport;
    std::unique_ptr<RenderTarget2D> target;
    std::unique_ptr<CatalogRenderer> renderer;
    // The earlier targets are bound again before the temporary one is disposed, so the device is
    // not left pointing at a disposed target. The null checks cover a failure before the target or
    // the renderer was created.
    const auto restore = [&] {
        device.SetRenderTargets(std::span<const RenderTargetBinding>(targets.data(), targets.size()));
        device.Viewport = viewport;
        if (renderer) renderer->Dispose();
        if (target) target->Dispose();
    };
    try {
        // The sample count is the lower of 4 and what the device supports: a device with a maximum
        // of 2 gets 2.
        target = std::make_unique<RenderTarget2D>(device, ThumbnailWidth, ThumbnailHeight, false, SurfaceFormat::Color,
                                                  DepthFormat::Depth24,
                                                  std::min(ThumbnailSamples, device.MaxSampleCount()));
        // A copy of its own, shared with the renderer, and later applied to the vehicle so that
        // both use the same data.
        auto composed = std::make_shared<CatalogData>(data);
        renderer = std::make_unique<CatalogRenderer>(device, composed);
        const BoundingBox box = GarageThumbnails::Bounds(*renderer);
        const Vector3 centre = (box.Min + box.Max) / 2.0f;
        const Vector3 direction = Vector3::Normalize(Vector3(-2.0f, 1.25f, -3.0f));
        const float distance =
            GarageThumbnails::FitDistance(box, direction, ThumbnailAspect, ThumbnailFieldOfView, ThumbnailMargin);
        // The direction has length one, so distance is the camera's actual distance from the box's
        // centre.
        const Matrix view = Matrix::CreateLookAt(centre + direction * distance, centre, Vector3::Up);
        const Matrix projection =
            Matrix::CreatePerspectiveFieldOfView(ThumbnailFieldOfView, ThumbnailAspect, 0.01f, 100.0f);

        device.SetRenderTarget(target.get());
        device.Clear(GarageThumbnails::ClearColor);
        context_.primitives->Begin(view, projection, std::nullopt);
        // The catalog's picture is lit as in the game, whichever light the preview shows.
        renderer->Begin(view, projection, GarageThumbnails::Lighting);
        renderer->Effect().FogEnabled = false;
        Vehicle vehicle;
        composed->Apply(vehicle);
        renderer->Car(vehicle, 0.0f, *context_.primitives, 0.0f, false);
        // The target is unbound before SaveAsPng reads its pixels.
        device.SetRenderTarget(nullptr);
        std::ostringstream png;
        target->SaveAsPng(png, ThumbnailWidth, ThumbnailHeight);
        const std::string bytes = std::move(png).str();
        restore();
        return {bytes.begin(), bytes.end()};
    } catch (...) {
        // Cleans up and rethrows, so SaveAuto's guarded step sees the original error.
        restore();
        throw;
    }
}

} // namespace kitmoor
