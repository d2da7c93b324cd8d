/*
 * Checks the GLB models that ParticleModelTests builds by importing them with GlbImporter::Read
 * and looking at the triangles, textures and omitted maps. Each test writes into its own temporary
 * folder. The cases vary the number of octahedra, the material maps, the animation flag and the
 * file size.
 */
#include "editor/article/GlbImporter.h"
#include "editor/checks/ParticleModelTests.h"
#include "framework/graphics/ImageCodec.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "support/Errors.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

namespace kitmoor::testing {
namespace {

TEST(ParticleModelFixture, IsOneTexturedOctahedronPerGroup)
{
    const TempFolder folder;
    const std::vector<std::uint8_t>& png = ParticleModelTests::Png();
    EXPECT_EQ(png.size(), 68u);
    // Opaque white, so the base colour shows as it is; its image data's wrong checksum is read past.
    const ImageCodec::Image image = ImageCodec::Decode(png, 1);
    EXPECT_EQ(image.Rgba, (std::vector<std::uint8_t>{255, 255, 255, 255}));

    // Two groups of 8 faces give the 16 triangles below. The file name carries the group count and
    // the animation flag.
    const std::filesystem::path path = ParticleModelTests::Fixture(folder.Path() / "made", 2, false);
    EXPECT_EQ(path.filename(), "model-2-False.glb");
    const ImportedBody body = GlbImporter::Read(path);
    EXPECT_EQ(body.Triangles, 16);
    ASSERT_EQ(body.Textures.size(), 1u);
    // An imported texture is named by the hash of its bytes, and the bytes themselves are kept as
    // they were, not encoded again.
    EXPECT_EQ(body.Textures[0].Name, LocalCatalogStore::Hash(std::span<const std::uint8_t>(png)) + ".png");
    EXPECT_EQ(body.Textures[0].Bytes, png);
    EXPECT_EQ(body.OmittedPbrMaps, 0);
}

TEST(ParticleModelFixture, PbrMapsAreLeftOutAndAnimationsRefused)
{
    const TempFolder folder;
    for (const bool shared : {false, true}) {
        const ImportedBody body =
            GlbImporter::Read(ParticleModelTests::Fixture(folder.Path() / (shared ? "shared" : "separate"), 1, false,
                                                          std::nullopt, "image/png", true, shared));
        // The three extra maps are counted even when they share the colour image, and just the
        // base colour is kept as a texture.
        EXPECT_EQ(body.OmittedPbrMaps, 3) << shared;
        EXPECT_EQ(body.Textures.size(), 1u) << shared;
        EXPECT_EQ(body.Parts.size(), 2u) << shared;
    }
    // The third argument adds an animation, which the importer must refuse with an exception.
    EXPECT_THROW(GlbImporter::Read(ParticleModelTests::Fixture(folder.Path(), 1, true)), InvalidDataError);
}

} // namespace
} // namespace kitmoor::testing

namespace kitmoor::testing {
namespace {

TEST(ParticleModelFixture, GroupCountsGiveTheTriangleBudgetEdges)
{
    const TempFolder folder;
    // 250 groups make exactly 2000 triangles and 251 make 2008. Read accepts both, so it does not
    // itself refuse the larger model.
    for (const auto& [groups, triangles] : {std::pair{1, 8}, std::pair{250, 2000}, std::pair{251, 2008}})
        EXPECT_EQ(GlbImporter::Read(ParticleModelTests::Fixture(folder.Path(), groups, false)).Triangles, triangles)
            << groups;
}

TEST(ParticleModelFixture, EveryPbrVariantCarriesThreeExtraMaps)
{
    const TempFolder folder;
    struct Variant {
        const char* Name;
        bool Shared;
        bool Emissive;
    };
    // Each variant gets its own folder, named after it. The way the maps are attached must not
    // change the result: three omitted and one texture kept.
    for (const Variant& variant : {Variant{"separate", false, false}, Variant{"shared-color", true, false},
                                   Variant{"emissive", false, true}}) {
        const ImportedBody body = GlbImporter::Read(ParticleModelTests::Fixture(
            folder.Path() / variant.Name, 1, false, std::nullopt, "image/png", true, variant.Shared, variant.Emissive));
        EXPECT_EQ(body.OmittedPbrMaps, 3) << variant.Name;
        EXPECT_EQ(body.Textures.size(), 1u) << variant.Name;
        for (const CatalogMeshPart& part : body.Parts) {
            EXPECT_EQ(part.Texture, body.Textures[0].Name) << variant.Name;
            // An emissive material must still import with a white diffuse colour, so the texture
            // is not tinted.
            if (variant.Emissive) {
                EXPECT_EQ(part.Diffuse, Vector3(1, 1, 1));
            }
        }
    }
}

TEST(ParticleModelFixture, LargeSourceIsExactlyTenMebibytesAndStillImports)
{
    const TempFolder folder;
    const std::filesystem::path path = ParticleModelTests::LargeSource(folder.Path());
    EXPECT_EQ(path.filename(), "large-source.glb");
    // 10 × 1024 × 1024 bytes. The model is still a single octahedron, so its size doesn't come
    // from extra triangles.
    EXPECT_EQ(std::filesystem::file_size(path), 10'485'760u);
    EXPECT_EQ(GlbImporter::Read(path).Triangles, 8);
}

} // namespace
} // namespace kitmoor::testing
