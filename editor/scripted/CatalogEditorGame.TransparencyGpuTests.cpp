/*
 * Checks on the GPU that a translucent car body fades evenly and shows only its nearest surface.
 * Run builds a red plane facing +z and a blue one facing -z, has Render draw them in several
 * orders, opacities and camera sides, and compares the centre pixels. A green box then tests
 * pieces inside and in front of the body. Every render adds its pixel to read_, and the first
 * failed comparison throws.
 */
#include "editor/checks/SuiteRun.h"
#include "editor/scripted/RenderCheck.h"
#include "editor/scripted/TransparencyRenders.h"
#include "editor/shell/CatalogEditorGame.h"
#include "shared/catalog/CatalogData.h"
#include "shared/catalog/CatalogMeshPart.h"
#include "shared/catalog/InteriorBox.h"
#include "shared/catalog/InteriorCalibration.h"
#include "shared/render/CatalogRenderer.h"
#include "support/Errors.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor {

namespace {

constexpr int Side = 64;
// Row 32, column 32 of a 64-pixel-wide image stored row by row: 32 * 64 + 32 = 2080.
constexpr std::size_t Centre = 32 * Side + 32;
constexpr std::string_view Tag = "TRANSPARENCY_GPU: ";
constexpr std::string_view PassLine = "TRANSPARENCY_GPU_PASS: nearest surface at 20/70/100%, both camera sides, "
                                      "triangle/material orders, visible interior and foreground occlusion.";

using Vertices = std::vector<CatalogVertex>;
using Parts = std::vector<CatalogMeshPart>;

// The argument order becomes the triangle order within one part, which is what the order tests
// vary.
Vertices Joined(const Vertices& first, const Vertices& second)
{
    Vertices joined = first;
    joined.insert(joined.end(), second.begin(), second.end());
    return joined;
}

InteriorBox Box(Vector3 position)
{
    InteriorBox box = InteriorBox::Create();
    box.Position = position;
    box.Size = {0.8f, 0.8f, 0.2f};
    // Pure green, a channel neither plane uses, so G alone tells whether the box is visible.
    box.Color = "#00FF00";
    return box;
}

[[noreturn]] void Fail(std::string_view message) { throw IoError(std::string(Tag) + std::string(message)); }

// Every render shares the check's target and one catalog data.
class TransparencyCheck {
public:
    explicit TransparencyCheck(GraphicsDevice& device)
        : check_(device, Side, Side), data_(std::make_shared<CatalogData>())
    {
    }

    // Callable only on an expiring object, because it moves the collected pixels out. They number
    // 39: six for each of the six side and opacity pairs, then three with both planes.
    std::vector<Color> Run() &&
    {
        const Vertices front = Plane(0.5f, {0.0f, 0.0f, 1.0f}, Color(255, 0, 0, 255));
        const Vertices back = Plane(-0.5f, {0.0f, 0.0f, -1.0f}, Color(0, 0, 255, 255));

        for (const bool reverse : {false, true}) {
            for (const float opacity : {0.2f, 0.7f, 1.0f}) {
                const Vertices& nearest = reverse ? back : front;
                const Color g = Render({Part(nearest)}, reverse, std::nullopt, opacity);
                // An empty picture would match other empty pictures, so the reference must show
                // some red or blue before anything is compared with it.
                if (g.R + g.B < 15) throw IoError(TransparencyTexts::EmptyReference(g, opacity, reverse));

                const Color o = Render({Part(nearest)}, reverse, std::nullopt, 1.0f);
                // Over black, fading is plain scaling: an opaque red of 200 at opacity 0.2 should
                // read 40. The channel differences may add up to 4.
                const Color expected(Color::Truncate(static_cast<float>(o.R) * opacity),
                                     Color::Truncate(static_cast<float>(o.G) * opacity),
                                     Color::Truncate(static_cast<float>(o.B) * opacity), 255);
                if (Difference(g, expected) > 4) Fail("opacity darkens instead of fading linearly");

                // Both triangle orders within one part, then both orders of two separate parts.
                const std::vector<Parts> orders{{Part(Joined(front, back))},
                                                {Part(Joined(back, front))},
                                                {Part(front), Part(back)},
                                                {Part(back), Part(front)}};
                // The far plane must add nothing. Blended in at 0.2, a far blue of 200 would leave
                // about 200 * 0.2 * 0.8 = 32, well above the limit of 3.
                for (const Parts& order : orders)
                    if (Difference(g, Render(order, reverse, std::nullopt, opacity)) > 3)
                        throw IoError(TransparencyTexts::FarFaces(opacity, reverse));
            }
        }

        const Parts both{Part(front), Part(back)};
        const Color shell = Render(both, false, std::nullopt, 0.2f);
        // The box sits between the planes at 0.5 and -0.5, so its green must come through the near
        // one.
        const Color inside = Render(both, false, Box(Vector3::Zero), 0.2f);
        if (inside.G < shell.G + 40) Fail("shell hides inspected interior");

        // At depth 0.8 the box is in front of the plane at 0.5, so hardly any of the shell's red
        // may tint it.
        const Color foreground = Render(both, false, Box({0.0f, 0.0f, 0.8f}), 0.7f);
        if (!(foreground.G >= 40 && foreground.R <= 5)) Fail("shell overlays a foreground piece");
        return std::move(read_);
    }

private:
    // The six vertices of a square over x and y from -1 to 1 at depth z.
    static Vertices Plane(float z, Vector3 normal, Color color)
    {
        // Both planes get the same vertex order; only the normal differs.
        const auto at = [&](float x, float y) { return CatalogVertex{{x, y, z}, normal, {0.0f, 0.0f}, color}; };
        return {at(-1, -1), at(1, -1), at(1, 1), at(-1, -1), at(1, 1), at(-1, 1)};
    }

    static CatalogMeshPart Part(Vertices vertices)
    {
        return {"", Vector3::One, 1.0f, 1.0f, 0.0f, true, std::move(vertices)};
    }

    // The centre pixel of the parts drawn as the body of a car.
    Color Render(const Parts& parts, bool reverse, const std::optional<InteriorBox>& box, float opacity)
    {
        std::optional<InteriorCalibration> interiors;
        if (box) {
            interiors = InteriorCalibration::Empty();
            interiors->Boxes.push_back(*box);
        }
        // The catalog data is shared by all renders, so each one sets these values again.
        // Interiors is assigned even when empty, which removes the box of an earlier render.
        BodyCalibration& body = data_->Body;
        body.Scale = 1.0f;
        body.Height = body.Yaw = body.Pitch = body.Roll = 0.0f;
        body.Finish = 0.0f;
        body.Metalness = 0.15f;
        body.Roughness = 0.45f;
        body.Red = body.Green = body.Blue = 1.0f;
        body.GameFinish = false;
        body.Interiors = std::move(interiors);

        // Declared before the renderer that gets its address, so it outlives it. Its key matches
        // the name in the renderer's list.
        const CatalogRenderer::PreloadedParts preloaded{{"body", parts}};
        CatalogRenderer renderer(check_.Device(), data_, std::vector<std::string>{"body"}, &preloaded);
        check_.Bind();
        // The linear fading test counts on this black background.
        check_.Device().Clear(Color(0, 0, 0, 255));
        // Either way the nearest plane is 3.5 units from the eye. The view is 3 units wide and the
        // planes 2, so the centre pixel lies well inside them.
        const Vector3 eye(0.0f, 0.0f, reverse ? -4.0f : 4.0f);
        renderer.Begin(Matrix::CreateLookAt(eye, Vector3::Zero, Vector3::UnitY),
                       Matrix::CreateOrthographic(3.0f, 3.0f, 0.1f, 10.0f), std::nullopt);
        renderer.CalibrationPreview(true, false, false, std::nullopt, 1.0f, opacity, 0.0f);
        if (check_.Device().DepthStencilState != DepthStencilState::Default) Fail("leaked depth state");
        // Comes before reading, because leaving the target resolves what was drawn.
        check_.Unbind();
        const Color centre = check_.Pixels()[Centre];
        read_.push_back(centre);
        return centre;
    }

    RenderCheck check_;
    std::shared_ptr<CatalogData> data_;
    std::vector<Color> read_;
};

} // namespace

// The temporary check lives until the end of this statement, so the device gets its state back
// once the pixels are moved out.
std::vector<Color> TransparencyRenders(GraphicsDevice& device) { return TransparencyCheck(device).Run(); }

void CatalogEditorGame::TransparencyGpuTests()
{
    // The pixels are not needed here; a failed check throws and the pass line is not reached.
    TransparencyRenders(GraphicsDevice());
    SuiteRun::Pass(PassLine);
}

} // namespace kitmoor
