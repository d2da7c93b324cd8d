/*
 * Checks how pictures of catalog items get their names, camera distances and bounds, and how they
 * are cached, loaded from shipped PNG files or rendered. The static tests need no graphics device.
 * The fixture builds a garage in a temporary folder, and its tests write files with Ship, look
 * pictures up with Get and have missing ones drawn by PrepareOne. Count and null results then show
 * which route a picture took. SetUp points the catalog's default path at that folder, so TearDown
 * has to put it back.
 */
#include "framework/graphics/Texture2D.h"
#include "shared/catalog/GarageCatalog.h"
#include "shared/render/CatalogRenderer.h"
#include "shared/render/GarageThumbnails.h"
#include "shared/render/PrimitiveRenderer.h"
#include "tests/fixtures/GarageFixture.h"
#include "tests/renderers/RenderScene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kitmoor::testing {
namespace {

TEST(GarageThumbnailsStaticTest, FileNameIsSlotAndHashPrefix)
{
    // The id enters the name only as 16 hex digits, for "abc" the start of its SHA-256, so the
    // name's length does not depend on the id's length.
    EXPECT_EQ(GarageThumbnails::FileName(3, "abc"), "3-ba7816bf8f01cfea.png");
    EXPECT_EQ(GarageThumbnails::FileName(0, ""), "0-e3b0c44298fc1c14.png");
}

TEST(GarageThumbnailsStaticTest, FitDistanceFramesTheBox)
{
    const BoundingBox unit({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f});
    // A 90° view: the half side over tan 45° plus the half depth towards the camera.
    EXPECT_NEAR(GarageThumbnails::FitDistance(unit, {0, 0, 1}, 1.0f, MathHelper::PiOver2, 1.0f), 1.0f, 1e-6f);
    // The margin scales the whole distance and not just the half side: (0.5 + 0.5) * 1.08 = 1.08,
    // where scaling the side alone would give 1.04.
    EXPECT_NEAR(GarageThumbnails::FitDistance(unit, {0, 0, 1}, 1.0f, MathHelper::PiOver2, 1.08f), 1.08f, 1e-6f);
    // A wide aspect frames by height; a narrow one by width.
    EXPECT_NEAR(GarageThumbnails::FitDistance(unit, {0, 0, 1}, 0.5f, MathHelper::PiOver2, 1.0f), 1.5f, 1e-6f);
    const BoundingBox tiny({0, 0, 0}, {0.001f, 0.001f, 0.001f});
    // Fitting this box exactly would put the camera about 0.002 away. The result has a floor of
    // 0.1, which keeps the camera from ending up almost inside a tiny mesh.
    EXPECT_EQ(GarageThumbnails::FitDistance(tiny, {0, 0, 1}, 1.47f, 0.66f, 1.08f), 0.1f);
}

TEST(GarageThumbnailsStaticTest, TransformBoxesTheTurnedCorners)
{
    const BoundingBox box({0, 0, 0}, {2, 1, 4});
    // The turn comes first and the shift second. A quarter turn about Y sends z to x and x to -z,
    // so z 0..4 becomes x 0..4 and then 10..14, while x 0..2 becomes z -2..0. In the other order
    // the shift would be turned too and end up in z.
    const BoundingBox turned = GarageThumbnails::Transform(box, Matrix::CreateRotationY(MathHelper::PiOver2) *
                                                                   Matrix::CreateTranslation(10, 0, 0));
    EXPECT_NEAR(turned.Min.X, 10.0f, 1e-5f);
    EXPECT_NEAR(turned.Max.X, 14.0f, 1e-5f);
    EXPECT_NEAR(turned.Min.Z, -2.0f, 1e-5f);
    EXPECT_NEAR(turned.Max.Z, 0.0f, 1e-5f);
    EXPECT_NEAR(turned.Max.Y, 1.0f, 1e-5f);
}

class GarageThumbnailsTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so without this check the
        // lines below would still run. The pointers then stay null, which TearDown has to cope
        // with.
        if (IsSkipped()) return;
        garage_ = std::make_unique<GarageFixture>(folder_ / "runtime");
        CatalogData::SetDefaultPathForTesting(garage_->Runtime());
        // Solid meshes, so a picture shows something.
        for (const char* mesh : {"car-a-body", "car-b-body", "car-fit-body", "cannon-a", "tomb-a", "proj-a"})
            CatalogMeshWriter::Write(garage_->Garage() / (std::string(mesh) + ".mesh"),
                                     {BoxPart({0, 0.5f, 0}, {1.6f, 0.8f, 3.8f}, {0.9f, 0.3f, 0.2f})});
        // The rear mounts of the shipped cars name a mesh of their own.
        CatalogMeshWriter::Write(garage_->Garage() / "wheel-rear.mesh", {CatalogMeshWriter::Slab(-0.1f, 0.1f)});
        catalog_ = std::make_unique<GarageCatalog>(garage_->Garage());
        primitives_ = std::make_unique<PrimitiveRenderer>(Device());
    }

    void TearDown() override
    {
        CatalogData::SetDefaultPathForTesting(std::nullopt);
        // The renderer was built on the device, so it goes before the base class tears down. Left
        // to the destructor, it would be released after that.
        primitives_.reset();
        RenderTest::TearDown();
    }

    // Builds the path at which Get is expected to find a shipped picture. The catalog's hash is
    // one of the folders, so catalog_ must exist before this is called.
    std::filesystem::path Shipped(int slot, std::string_view id) const
    {
        return garage_->Runtime() / "garage-thumbnails" / catalog_->GarageHash() / GarageThumbnails::FileName(slot, id);
    }

    void Ship(int slot, std::string_view id) const
    {
        std::filesystem::create_directories(Shipped(slot, id).parent_path());
        // The picture is 4 by 3 pixels, so a width of 4 shows that a texture came from the file.
        Files::WriteAllBytes(Shipped(slot, id), SolidPng(4, 3, Color(1, 2, 3)));
    }

    // Counts the pixels that differ from the clear colour by more than the tolerance of 2, as a
    // measure of how much of the picture the item fills.
    static int Covered(const Texture2D& texture)
    {
        int covered = 0;
        for (const Color& pixel : texture.GetPixels()) covered += !Near(pixel, GarageThumbnails::ClearColor, 2);
        return covered;
    }

    // Declared first and so destroyed last, after the garage and catalog that work inside it.
    TempFolder folder_;
    std::unique_ptr<GarageFixture> garage_;
    std::unique_ptr<GarageCatalog> catalog_;
    std::unique_ptr<PrimitiveRenderer> primitives_;
};

TEST_F(GarageThumbnailsTest, ShippedFilesLoadAndTheOldestIsEvictedPastTheLimit)
{
    GarageThumbnails thumbnails(Device(), *catalog_, *primitives_, true);
    const auto id = [](int i) { return "item-" + std::to_string(i); };
    // Writes 33 files, one more than the cache is expected to hold.
    for (int i = 0; i <= 32; ++i) Ship(2, id(i));
    for (int i = 0; i < 32; ++i) ASSERT_NE(thumbnails.Get(2, id(i)), nullptr) << i;
    Texture2D* first = thumbnails.Get(2, id(0)); // now the most recent
    EXPECT_EQ(first->Width(), 4);
    ASSERT_NE(thumbnails.Get(2, id(32)), nullptr);
    EXPECT_EQ(thumbnails.Count(), GarageThumbnails::CacheLimit);

    // With the files gone only the cache answers: item 1 was the least recently used.
    std::filesystem::remove_all(garage_->Runtime() / "garage-thumbnails");
    EXPECT_EQ(thumbnails.Get(2, id(1)), nullptr);
    // The same pointer shows that the texture stayed in the cache throughout and was not loaded a
    // second time.
    EXPECT_EQ(thumbnails.Get(2, id(0)), first);
    for (int i = 2; i <= 32; ++i) EXPECT_NE(thumbnails.Get(2, id(i)), nullptr) << i;
}

TEST_F(GarageThumbnailsTest, WithoutFileLookupNothingIsReadFromDisk)
{
    Ship(3, "tomb-a");
    // The last argument switches the file lookup off. The file shipped above exists, yet Get
    // returns null, and it does not render the picture itself either.
    GarageThumbnails thumbnails(Device(), *catalog_, *primitives_, false);
    EXPECT_EQ(thumbnails.Get(3, "tomb-a"), nullptr);
    EXPECT_EQ(thumbnails.Count(), 0u);
}

TEST_F(GarageThumbnailsTest, PrepareOneRendersOneMissingPictureAndRestoresTheTarget)
{
    GarageThumbnails thumbnails(Device(), *catalog_, *primitives_, true);
    Ship(0, "car-b");
    // A key holds the id first and the slot second, the reverse of the argument order of Get.
    const std::vector<GarageThumbnails::Key> visible = {{"car-b", 0}, {"car-a", 0}, {"wheel-a", 1}, {"tomb-a", 3}};
    RenderTarget2D restore(Device(), 8, 8);
    Device().SetRenderTarget(&restore);

    // The list is worked through in order. The shipped car-b is loaded and does not use up the one
    // render of this call, so car-a is drawn as well, and wheel-a has to wait for the next call.
    thumbnails.PrepareOne(visible, &restore);
    ASSERT_EQ(Device().GetRenderTargets().size(), 1u);
    EXPECT_EQ(Device().GetRenderTargets()[0].RenderTarget, &restore);
    EXPECT_EQ(thumbnails.Count(), 2u); // the shipped car-b and the rendered car-a
    Texture2D* car = thumbnails.Get(0, "car-a");
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->Width(), GarageThumbnails::Width);
    EXPECT_EQ(car->Height(), GarageThumbnails::Height);
    EXPECT_GT(Covered(*car), GarageThumbnails::Width * GarageThumbnails::Height / 20);
    EXPECT_EQ(thumbnails.Get(1, "wheel-a"), nullptr);

    thumbnails.PrepareOne(visible, &restore);
    thumbnails.PrepareOne(visible, &restore);
    ASSERT_NE(thumbnails.Get(1, "wheel-a"), nullptr);
    ASSERT_NE(thumbnails.Get(3, "tomb-a"), nullptr);
    // The wheel is not among the meshes that SetUp replaces with solid boxes, so it is held to a
    // much lower count than the twentieth of the picture asked of the others.
    EXPECT_GT(Covered(*thumbnails.Get(1, "wheel-a")), 50);
    EXPECT_GT(Covered(*thumbnails.Get(3, "tomb-a")), GarageThumbnails::Width * GarageThumbnails::Height / 20);

    // Everything cached: nothing more is drawn.
    const std::size_t count = thumbnails.Count();
    // Passing null here is deliberate: had PrepareOne touched the target, null would now be bound
    // in place of restore.
    thumbnails.PrepareOne(visible, nullptr);
    EXPECT_EQ(thumbnails.Count(), count);
    EXPECT_EQ(Device().GetRenderTargets()[0].RenderTarget, &restore);
    // The local target must be unbound before it goes out of scope, or the device would keep a
    // pointer to a destroyed object.
    Device().SetRenderTarget(nullptr);
}

TEST_F(GarageThumbnailsTest, AFailedRenderPassesOnAndKeepsTheTarget)
{
    GarageThumbnails thumbnails(Device(), *catalog_, *primitives_, false);
    // Removed after SetUp has built the catalog, so the failure comes while the picture is being
    // made. The exception reaches the caller, but the old target is bound again and nothing is
    // cached.
    std::filesystem::remove(garage_->Garage() / "wheel-b.mesh");
    RenderTarget2D restore(Device(), 8, 8);
    Device().SetRenderTarget(&restore);
    const std::vector<GarageThumbnails::Key> visible = {{"wheel-b", 1}};
    EXPECT_THROW(thumbnails.PrepareOne(visible, &restore), IoError);
    EXPECT_EQ(Device().GetRenderTargets()[0].RenderTarget, &restore);
    EXPECT_EQ(thumbnails.Count(), 0u);
    Device().SetRenderTarget(nullptr);
}

TEST_F(GarageThumbnailsTest, InvalidateDropsOnlyTheCarPicture)
{
    GarageThumbnails thumbnails(Device(), *catalog_, *primitives_, false);
    // One id in two slots gives two separate cache entries, which take two calls to render.
    const std::vector<GarageThumbnails::Key> visible = {{"car-a", 0}, {"car-a", 5}};
    thumbnails.PrepareOne(visible, nullptr);
    thumbnails.PrepareOne(visible, nullptr);
    ASSERT_EQ(thumbnails.Count(), 2u);
    thumbnails.Invalidate("car-a");
    EXPECT_EQ(thumbnails.Get(0, "car-a"), nullptr);
    EXPECT_NE(thumbnails.Get(5, "car-a"), nullptr);
    // Invalidating an id that has no cached picture changes nothing.
    thumbnails.Invalidate("wheel-a");
    EXPECT_EQ(thumbnails.Count(), 1u);
    thumbnails.Dispose();
    EXPECT_EQ(thumbnails.Count(), 0u);
    // Dispose empties the cache but leaves the object usable, so the next call renders again.
    thumbnails.PrepareOne(visible, nullptr);
    EXPECT_EQ(thumbnails.Count(), 1u);
}

TEST_F(GarageThumbnailsTest, MeshKeysBySlot)
{
    const CatalogData data = catalog_->Compose(catalog_->Default());
    // Slots 1, 2 and 4 have keys of their own; the other slots, 0 included, share the tombstone.
    const char* expected[] = {"tombstone",  "wheel",     "cannon",    "tombstone",
                              "projectile", "tombstone", "tombstone", "tombstone"};
    for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(GarageThumbnails::Mesh(data, slot), expected[slot]) << slot;
    CatalogData bare = data;
    // Slot 1 needs at least one wheel in the data, and an empty list throws instead of falling
    // back to another mesh.
    bare.Wheels.clear();
    EXPECT_THROW(GarageThumbnails::Mesh(bare, 1), InvalidOperationError);
}

TEST_F(GarageThumbnailsTest, BoundsJoinBodyCannonAndWheels)
{
    auto data = std::make_shared<CatalogData>(catalog_->Compose(catalog_->Default()));
    CatalogRenderer renderer(Device(), data);
    const BoundingBox box = GarageThumbnails::Bounds(renderer);
    const BoundingBox body = renderer.MeshBounds("body");
    EXPECT_LE(box.Min.X, body.Min.X);
    EXPECT_GE(box.Max.X, body.Max.X);
    // The cannon's box stands at the weapon point, above the body.
    EXPECT_NEAR(box.Max.Y, std::max(body.Max.Y, data->WeaponPoint.Y + renderer.MeshBounds("cannon").Max.Y), 1e-5f);
    // The front wheels reach further out than the body (x ±0.8 plus their half width).
    EXPECT_LE(box.Min.X, -0.8f);
}

} // namespace
} // namespace kitmoor::testing
