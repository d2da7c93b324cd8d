/*
 * Draws one orange particle six times, three shapes across and two shading values down, into one
 * picture, then counts the shades found in each of the six cells. The one particle slot in the
 * effect is rewritten before each draw. The top row must give exactly one shade and the bottom row
 * at least three; a miss throws IoError, so the pass line prints when no cell failed.
 */
#include "editor/article/ArticleWorkspace.h"
#include "editor/checks/NativeLayerEffect.h"
#include "editor/checks/SuiteRun.h"
#include "editor/scripted/ParticleShades.h"
#include "editor/scripted/RenderCheck.h"
#include "editor/shell/CatalogEditorGame.h"
#include "shared/render/CatalogEffects.h"
#include "shared/render/EffectParticle.h"
#include "shared/render/EffectsRenderer.h"
#include "support/Errors.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string_view>

namespace kitmoor {

namespace {

constexpr int Width = 768;
constexpr int Height = 512;
constexpr int CellSide = 256;
constexpr Color Background{19, 16, 35};
constexpr Color ParticleColor{255, 150, 45, 255};

struct Column {
    std::int32_t Shape;
    std::string_view Name;
};
constexpr std::array<Column, 3> Columns{{{EffectParticle::Flame, "Flame"},
                                         {EffectParticle::Sphere, "Sphere"},
                                         {EffectParticle::Cube, "Cube"}}};

// One particle alone, all zero but what the check names; the angles turn three cube faces to the camera.
EffectParticle Single(int column, int row)
{
    EffectParticle particle{};
    // Centres the particle in its cell: 768 pixels over 8 units is 96 per unit, so column 0 at x =
    // -2.5 lands on pixel 384 - 240 = 144, inside 0 to 255.
    particle.Position = {static_cast<float>(column - 1) * 2.5f, row == 0 ? 1.25f : -1.25f, 0.0f};
    particle.Shape = Columns[static_cast<std::size_t>(column)].Shape;
    particle.Shading = row == 0 ? 0.0f : 1.0f;
    particle.CurrentColor = ParticleColor;
    particle.Size = 0.95f;
    particle.Scale = 1.0f;
    particle.Alpha = 1.0f;
    particle.Rotation = {0.3f, 0.5f, 0.1f};
    return particle;
}

Rectangle Cell(int column, int row) { return {CellSide * column, CellSide * row, CellSide, CellSide}; }

} // namespace

void CatalogEditorGame::ParticleVolumeGpuTests()
{
    RenderCheck check(GraphicsDevice(), Width, Height);
    EffectsRenderer renderer(GraphicsDevice());
    JsonPtr layers = JsonNode::Array();
    layers->Push(ArticleWorkspace::Preset(0));
    CatalogEffects effects = NativeLayerEffect(std::move(layers), "nitro");
    effects.Boost(Vector3::Zero, Quaternion::Identity, 1.0f, 1.0f / 60.0f);
    // The loop below writes to Particles()[0], so the single boost frame must have left a particle
    // there.
    if (effects.Count() != 1) throw IoError("PARTICLE_GPU: expected one particle");

    const Matrix view = Matrix::CreateLookAt({0.0f, 0.0f, 10.0f}, Vector3::Zero, Vector3::UnitY);
    // 8 by 5.333 has the same 3:2 ratio as 768 by 512, which keeps shapes undistorted.
    const Matrix projection = Matrix::CreateOrthographic(8.0f, 5.333f, 0.1f, 20.0f);
    check.Bind();
    GraphicsDevice().Clear(Background);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 3; ++column) {
            effects.Particles()[0] = Single(column, row);
            renderer.Draw(effects, view, projection);
        }
    }
    check.Unbind();
    const std::vector<Color> pixels = check.Pixels();

    // Saved before the counts are judged, so a failing run still leaves its picture. Removing the
    // extension first turns shot.png into shot-particle-volume.png.
    if (capturePath_) {
        std::filesystem::path file(*capturePath_);
        file.replace_extension();
        file += "-particle-volume.png";
        check.SavePng(file);
        std::cout << "PARTICLE_CAPTURE: " << file.string() << std::endl;
    }

    for (int column = 0; column < 3; ++column) {
        const int flat = ParticleShades::Count(pixels, Width, Cell(column, 0));
        const int shaded = ParticleShades::Count(pixels, Width, Cell(column, 1));
        if (flat != 1 || shaded < 3)
            throw IoError(ParticleShades::Failure(Columns[static_cast<std::size_t>(column)].Name, flat, shaded));
    }
    SuiteRun::Pass("PARTICLE_GPU_PASS: uniform legacy color; shaded flame, smooth sphere and three visible cube faces.");
}

} // namespace kitmoor
