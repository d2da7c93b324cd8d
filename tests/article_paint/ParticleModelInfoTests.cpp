/*
 * Pins the texts, colours and load figures shown for a particle model. The load is worked out in
 * two steps: an estimate of live particles from the layer's values, then a line that multiplies it
 * by the model's triangles. Digit grouping follows the culture passed in, so the expected strings
 * differ between es_AR and the invariant culture.
 */
#include "editor/article/ParticleModelInfo.h"
#include "editor/vehicle/ImportedBody.h"
#include "shared/ui/NativeUi.h"
#include "support/JsonReader.h"
#include "tests/fixtures/CultureScope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

ParticleModel Model(std::int32_t triangles, std::int32_t parts)
{
    // Mesh and texture are fixed, so the tests vary just the two numbers that decide colour and
    // load. The single texture is the one counted in the model line.
    return ParticleModel("mesh.mesh", {"a.png"}, triangles, parts);
}

TEST(ParticleModelInfoTest, TheSummaryGroupsDigitsByTheCulture)
{
    // The sizes are summed first and then cut to whole KiB: 3,000,000 / 1024 = 2929.7 gives 2929,
    // and 400,000 / 1024 = 390.6 gives 390. Rounding would show 2930 and 391.
    const std::vector<ImportedTexture> before{{"a.png", std::vector<std::uint8_t>(2'000'000)},
                                              {"b.png", std::vector<std::uint8_t>(1'000'000)}};
    const std::vector<ImportedTexture> after{{"c.png", std::vector<std::uint8_t>(400'000)}};
    const CultureScope culture("es_AR.UTF-8");
    EXPECT_EQ(ParticleModelInfo::ImportSummary(before, after, 2, Culture::Current()),
              "COLOR: 2.929 → 390 KiB · 2 MAPAS PBR OMITIDOS · ORIGINAL CONSERVADO");
    EXPECT_EQ(ParticleModelInfo::ImportSummary(before, before, 0, Culture::Invariant()),
              "COLOR: 2,929 → 2,929 KiB · 0 MAPAS PBR OMITIDOS · ORIGINAL CONSERVADO");
}

TEST(ParticleModelInfoTest, HeavyModelsShowInYellow)
{
    // Either limit alone turns the line yellow: more than 800 triangles, or more than one part.
    // Exactly 800 in one part is still cyan.
    EXPECT_EQ(ParticleModelInfo::ModelLineColor(Model(800, 1)), NativeUi::AccentCyan);
    EXPECT_EQ(ParticleModelInfo::ModelLineColor(Model(801, 1)), NativeUi::PrimaryYellow);
    EXPECT_EQ(ParticleModelInfo::ModelLineColor(Model(10, 2)), NativeUi::PrimaryYellow);
    // Layer index 2 is shown as CAPA 3.
    EXPECT_EQ(ParticleModelInfo::ModelLine(2, Model(1500, 2), Culture::Invariant()),
              "CAPA 3 · 1,500 tris · 2 partes · 1 texturas · modelo estático");
    EXPECT_EQ(ParticleModelInfo::MissingLine(0), "CAPA 1: falta importar un GLB estático. Usá GLB DE CAPA arriba.");
}

TEST(ParticleModelInfoTest, TheLoadFollowsTheLayersParticles)
{
    // An explosion bursts once, so count decides and the rate of 99 is ignored: 40 models of 300
    // triangles make 12,000.
    const JsonPtr burst = JsonReader::Parse(R"({"count": 40, "rate": 99})");
    const float explosion = ParticleModelInfo::Estimate("explosion", burst.get());
    EXPECT_EQ(explosion, 40.0f);
    const CultureScope culture("es_AR.UTF-8");
    EXPECT_EQ(ParticleModelInfo::LoadLine(Model(300, 1), explosion, Culture::Current()),
              "Carga estimada de esta capa: 40 modelos / 12.000 tris. Recomendado: hasta 800 tris y un material por GLB.");

    // A stream keeps rate × life × (1 + variation) particles alive: 60 × 0.55 × 1.25 = 41.25. The
    // line shows 42 models but 83 triangles, because the triangles come from the unrounded figure:
    // 41.25 × 2 = 82.5. Starting from 42 would give 84.
    const JsonPtr stream = JsonReader::Parse(R"({"rate": 60, "life": 0.55, "variation": 0.25})");
    const float nitro = ParticleModelInfo::Estimate("nitro", stream.get());
    EXPECT_FLOAT_EQ(nitro, 41.25f);
    EXPECT_EQ(ParticleModelInfo::LoadLine(Model(2, 1), nitro, Culture::Current()),
              "Carga estimada de esta capa: 42 modelos / 83 tris. Recomendado: hasta 800 tris y un material por GLB.");
    // Absent values take the layer defaults; an explosion without a count bursts 35.
    EXPECT_EQ(ParticleModelInfo::Estimate("nitro", nullptr), ParticleModelInfo::Estimate("nitro", stream.get()));
    EXPECT_EQ(ParticleModelInfo::Estimate("explosion", nullptr), 35.0f);
}

} // namespace
} // namespace kitmoor::testing
