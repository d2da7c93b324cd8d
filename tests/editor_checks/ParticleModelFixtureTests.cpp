#include "editor/article/GlbImporter.h"
#include "editor/checks/ParticleModelTests.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "support/Errors.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <span>

namespace kitmoor::testing {
namespace {

TEST(ParticleModelFixture, IsOneTexturedOctahedronPerGroup)
{
    const TempFolder folder;
    const std::vector<std::uint8_t>& png = ParticleModelTests::Png();
    EXPECT_EQ(png.size(), 68u);

    const std::filesystem::path path = ParticleModelTests::Fixture(folder.Path() / "made", 2, false);
    EXPECT_EQ(path.filename(), "model-2-False.glb");
    const ImportedBody body = GlbImporter::Read(path);
    EXPECT_EQ(body.Triangles, 16);
    ASSERT_EQ(body.Textures.size(), 1u);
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
        EXPECT_EQ(body.OmittedPbrMaps, 3) << shared;
        EXPECT_EQ(body.Textures.size(), 1u) << shared;
        EXPECT_EQ(body.Parts.size(), 2u) << shared;
    }
    EXPECT_THROW(GlbImporter::Read(ParticleModelTests::Fixture(folder.Path(), 1, true)), InvalidDataError);
}

} // namespace
} // namespace kitmoor::testing
