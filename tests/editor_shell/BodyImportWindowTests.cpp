/*
 * Takes the editor window through importing a GLB body, drawing a car's thumbnail and saving a
 * car, and checks the workspace, the messages and the graphics state left behind. Bodies are
 * written as real files in the fixture's folder. An import either waits in pendingImport until the
 * next frame takes it, or is run at once by ImportAuto. The tests compare the car list, the
 * selection and the Spanish notices before and after, so a refused import has to leave the first
 * two as they were.
 */
#include "editor/shell/CatalogEditorGame.h"
#include "editor/shell/ControlIds.h"
#include "framework/graphics/GraphicsDevice.h"
#include "framework/graphics/ImageCodec.h"
#include "framework/graphics/RenderTarget2D.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/fixtures/CraftedImages.h"
#include "tests/fixtures/GlbWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;
using Id = ControlId;

// Answers the open panel with a fixed path, or throws the error it is given.
class FixedPicker : public IFilePicker {
public:
    std::optional<std::string> Path;
    std::optional<std::string> Failure;
    std::vector<std::string> Asked;

    std::optional<std::string> Body(std::string_view type) override
    {
        // Recorded before the throw, so a failing call still shows which type was asked for.
        Asked.emplace_back(type);
        // Failure is looked at first, so it wins over Path. With neither set the answer is empty,
        // which stands for a cancelled panel.
        if (Failure) throw IoError(*Failure);
        return Path;
    }
    std::optional<std::string> Save(std::string_view) override { return std::nullopt; }
};

class BodyImportWindowTest : public EditorGameTest {
protected:
    // A one-triangle body, with a base-colour picture when given.
    fs::path WriteBody(const std::string& name, const std::optional<CraftedImages::Bytes>& picture = std::nullopt)
    {
        GlbModel model = picture ? GlbModel::TexturedTriangle(*picture) : GlbModel::Triangle();
        const fs::path path = folder / name;
        model.Save(path);
        return path;
    }

    // Decodes a PNG into one Color per four bytes, row after row, so the pixel at x, y is at y *
    // width + x. The size comes back through the two references.
    static std::vector<Color> Pixels(const std::vector<std::uint8_t>& png, int& width, int& height)
    {
        const ImageCodec::Image image = ImageCodec::Decode(png, 8192);
        width = image.Width;
        height = image.Height;
        std::vector<Color> pixels;
        // Testing i + 3 keeps all four reads inside the buffer; an incomplete last pixel is left
        // out.
        for (std::size_t i = 0; i + 3 < image.Rgba.size(); i += 4)
            pixels.emplace_back(image.Rgba[i], image.Rgba[i + 1], image.Rgba[i + 2], image.Rgba[i + 3]);
        return pixels;
    }
};

TEST_F(BodyImportWindowTest, AnImportedBodyOpensTheCarScreenOnTheNewCar)
{
    OPEN_OR_SKIP(game, true);
    EditorWorkspace& cars = *game->Context().carModel;
    // The search, the filter and the scroll are moved off their starting values, so the checks
    // below can see the import reset them.
    game->Home().searchQuery = "zzz";
    game->Home().browserFilter = 2;
    game->Inspector().layout.Set(200.0f);
    const std::size_t before = cars.Vehicles().size();

    auto picker = std::make_unique<FixedPicker>();
    picker->Path = WriteBody("carrocería nueva.glb").string();
    // Taken before the move empties the pointer; the picker itself lives on in the context.
    FixedPicker& asked = *picker;
    game->Context().filePicker = std::move(picker);
    game->ChooseBody();
    EXPECT_EQ(asked.Asked, std::vector<std::string>{"glb"});
    // ChooseBody only notes the path. The import happens in the frame that follows, which also
    // clears the note.
    ASSERT_EQ(game->Context().pendingImport, asked.Path);
    Frames(*game, 1);

    EXPECT_FALSE(game->Context().pendingImport);
    EXPECT_EQ(cars.Vehicles().size(), before + 1);
    EXPECT_NE(cars.Selection().Vehicle, "car-a");
    EXPECT_TRUE(cars.Catalog().LocalVehicleOf(cars.Selection().Vehicle));
    EXPECT_FALSE(game->Modes().catalogHomeOn);
    EXPECT_EQ(game->Home().searchQuery, "");
    EXPECT_EQ(game->Home().browserFilter, 0);
    EXPECT_EQ(game->Inspector().layout.Scroll.Target, 0.0f);
    EXPECT_EQ(game->Context().focusId, Id::CarData);
}

TEST_F(BodyImportWindowTest, APanelFailureBecomesTheNoticeAndACancelDoesNothing)
{
    OPEN_OR_SKIP(game, true);
    auto picker = std::make_unique<FixedPicker>();
    FixedPicker& fixed = *picker;
    game->Context().filePicker = std::move(picker);
    // The picker has neither a path nor a failure yet, so this first call is the cancel.
    game->ChooseBody();
    EXPECT_FALSE(game->Context().pendingImport);
    fixed.Failure = "zenity: cannot open display";
    game->ChooseBody();
    EXPECT_FALSE(game->Context().pendingImport);
    EXPECT_EQ(game->Context().carModel->Message(), "zenity: cannot open display");
}

TEST_F(BodyImportWindowTest, AnInvalidFileKeepsThePreviousCar)
{
    OPEN_OR_SKIP(game, true);
    EditorWorkspace& cars = *game->Context().carModel;
    // Chosen explicitly, so the check after the frame shows that this selection survived the
    // failed import.
    cars.Select("car-b");
    const std::size_t before = cars.Vehicles().size();
    const fs::path junk = folder / "roto.glb";
    // The extension is right and only the content is wrong, so the refusal has to come from
    // reading the file.
    Files::WriteAllText(junk, "no es un glb");
    game->Context().pendingImport = junk.string();
    Frames(*game, 1);
    EXPECT_EQ(cars.Selection().Vehicle, "car-b");
    EXPECT_EQ(cars.Vehicles().size(), before);
    // rfind from position 0 can match only at the start, so this tests the prefix. The next check
    // asks for some reason after it without fixing its wording.
    EXPECT_EQ(cars.Message().rfind("NO SE PUDO IMPORTAR / ", 0), 0u) << cars.Message();
    EXPECT_GT(cars.Message().size(), std::string("NO SE PUDO IMPORTAR / ").size());
    EXPECT_TRUE(game->Modes().catalogHomeOn);
}

TEST_F(BodyImportWindowTest, TexturesAreCheckedBySizeBeforeDecoding)
{
    OPEN_OR_SKIP(game, true);
    EditorWorkspace& cars = *game->Context().carModel;
    struct Case {
        const char* Name;
        CraftedImages::Bytes Picture;
        bool Accepted;
    };
    // The refused pictures are one pixel over the limit on one side, 8193, and the accepted ones
    // sit exactly on it, 8192, so width and height are each tested on both sides of the edge.
    const std::vector<Case> cases{
        // Cut short after one row: decoding it would fail with another reason.
        {"ancha.glb", CraftedImages::Png(8193, 16, 0, 1), false},
        {"alta.glb", CraftedImages::Png(16, 8193, 0, 1), false},
        {"limite-ancho.glb", CraftedImages::Png(8192, 16), true},
        {"limite-alto.glb", CraftedImages::Png(16, 8192), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // An accepted body leaves its data form open, which would refuse the next import.
        game->Modes().formOpen = false;
        // Each case has to start from car-a. Otherwise the fourth would begin on the car imported
        // by the third and pass even if its own picture were refused.
        cars.Select("car-a");
        game->ImportAuto(WriteBody(c.Name, c.Picture).string());
        if (c.Accepted) {
            EXPECT_NE(cars.Selection().Vehicle, "car-a") << cars.Message();
        } else {
            EXPECT_EQ(cars.Selection().Vehicle, "car-a");
            // The whole text is compared, because the cut-short pictures would also be refused by
            // the decoder, but for another reason.
            EXPECT_EQ(cars.Message(), "NO SE PUDO IMPORTAR / Las texturas deben medir hasta 8192×8192.");
        }
    }
}

TEST_F(BodyImportWindowTest, WithTheCloseConfirmationOrTheDataFormOpenAnImportOnlyAsksToGoBack)
{
    OPEN_OR_SKIP(game, true);
    EditorWorkspace& cars = *game->Context().carModel;
    const std::size_t before = cars.Vehicles().size();
    const fs::path body = WriteBody("cuerpo.glb");
    // Pointers to members let the same checks run once for each of the two modes, with only that
    // one switched on by the loop.
    for (bool EditorModes::*mode : {&EditorModes::closeConfirm, &EditorModes::formOpen}) {
        game->Modes().*mode = true;
        game->Context().pendingImport = body.string();
        Frames(*game, 1);
        EXPECT_EQ(cars.Message(), "Volvé al catálogo para importar un auto.");
        EXPECT_EQ(cars.Vehicles().size(), before);
        // The refused path is dropped, not kept, so it is not imported later when the mode ends.
        EXPECT_FALSE(game->Context().pendingImport);
        game->Modes().*mode = false;
        // Emptied so that the second round cannot pass on the message left by the first.
        cars.Notice("");
    }
}

TEST_F(BodyImportWindowTest, TheThumbnailIsTheGamesPictureOfTheCarWhateverThePreviewLight)
{
    OPEN_OR_SKIP(game, true);
    const CatalogData data = game->Context().carModel->Compose();
    game->Context().gameLight = false;
    const std::vector<std::uint8_t> studio = game->Thumbnail(data);
    game->Context().gameLight = true;
    const std::vector<std::uint8_t> living = game->Thumbnail(data);
    // Compares the encoded PNG bytes, so a difference in a single pixel would fail it.
    EXPECT_EQ(studio, living);

    int width = 0;
    int height = 0;
    const std::vector<Color> pixels = Pixels(living, width, height);
    ASSERT_EQ(width, 600);
    ASSERT_EQ(height, 408);
    const Color clear(36, 29, 55);
    // With rows of 600 these are the four corners: 0 and 599 on the top row, 407 * 600 = 244200
    // and 408 * 600 - 1 = 244799 on the bottom one.
    for (const std::size_t corner : {std::size_t{0}, std::size_t{599}, std::size_t{407} * 600, std::size_t{408} * 600 - 1})
        EXPECT_EQ(pixels[corner], clear) << corner;
    // Row 204, column 300 is the middle of the picture, where something other than the background
    // must have been drawn.
    EXPECT_NE(pixels[204 * 600 + 300], clear);
}

TEST_F(BodyImportWindowTest, AFailedThumbnailRestoresTheTargetsAndTheViewport)
{
    OPEN_OR_SKIP(game, true);
    GraphicsDevice& device = game->GraphicsDevice();
    RenderTarget2D bound(device, 64, 32);
    device.SetRenderTarget(&bound);
    // Deliberately not the full 64×32 of the target, so putting back the target with a viewport
    // that covers it would not be enough.
    device.Viewport = Viewport(3, 4, 20, 10);
    // Composed while the mesh still exists, so the failure falls inside Thumbnail and not here.
    CatalogData data = game->Context().carModel->Compose();
    // The renderer cannot read the body's mesh.
    fs::remove(garage.Garage() / "car-a-body.mesh");
    EXPECT_ANY_THROW(game->Thumbnail(data));
    const std::vector<RenderTargetBinding> targets = device.GetRenderTargets();
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets.front().RenderTarget, &bound);
    EXPECT_EQ(device.Viewport.X, 3);
    EXPECT_EQ(device.Viewport.Y, 4);
    EXPECT_EQ(device.Viewport.Width, 20);
    EXPECT_EQ(device.Viewport.Height, 10);
    // The target is a local that is destroyed before the game, so the device must let go of it
    // first.
    device.SetRenderTarget(nullptr);
}

TEST_F(BodyImportWindowTest, ASavedCarKeepsItsPictureAndAFailedSaveTellsWhy)
{
    OPEN_OR_SKIP(game, true);
    EditorWorkspace& cars = *game->Context().carModel;
    game->ImportAuto(WriteBody("guardar.glb").string());
    const std::string id = cars.Selection().Vehicle;
    // Stops here if the import failed, since the rest would then edit and save the shipped car.
    ASSERT_NE(id, "car-a");
    ASSERT_TRUE(cars.Change(0, 0.05f, true));

    game->SaveAuto();
    EXPECT_FALSE(cars.CurrentDirty()) << cars.Message();
    const LocalVehicle* saved = cars.Catalog().LocalVehicleOf(id);
    ASSERT_TRUE(saved && saved->Thumbnail) << cars.Message();
    int width = 0;
    int height = 0;
    Pixels(Files::ReadAllBytes(Store().Asset(*saved->Thumbnail)), width, height);
    EXPECT_EQ(width, 600);
    EXPECT_EQ(height, 408);
    EXPECT_EQ(game->SaveLabel(), "GUARDAR BORRADOR");

    // The first save left the car clean, so it needs a new edit for the failed save to have
    // something to keep unsaved.
    ASSERT_TRUE(cars.Change(0, 0.05f, true));
    // A plain file now stands where the folder was, so nothing can be written beneath that path.
    fs::remove_all(Workspace() / "catalog" / "items");
    Files::WriteAllText(Workspace() / "catalog" / "items", "no es una carpeta");
    game->SaveAuto();
    EXPECT_TRUE(cars.CurrentDirty());
    ASSERT_TRUE(game->SaveErrors().contains(id));
    const std::string reason = game->SaveErrors().at(id);
    EXPECT_FALSE(reason.empty());
    // The stored reason is the bare cause. The state line below puts its own heading before it,
    // and a heading inside the reason would show twice.
    EXPECT_EQ(reason.find("NO SE PUDO GUARDAR"), std::string::npos) << reason;
    EXPECT_EQ(game->SaveLabel(), "REINTENTAR GUARDADO");
    EXPECT_EQ(game->SaveState().Text, "No se pudo guardar · " + reason);
    EXPECT_EQ(game->SaveState().Tint, Color(255, 100, 134));
}

} // namespace
} // namespace kitmoor::testing
