/*
 * Builds the inputs of the effect tests: JSON texts, particle mesh files and a catalog kept in
 * memory. The text helpers only join strings, without escaping or checking them, so a mistake in a
 * design shows up when UseEffects parses the text. EffectCatalog ties the parts together, and its
 * Design and Effects read the catalog data anew at each call.
 */
#include "tests/effects/EffectFixtures.h"

#include "support/JsonReader.h"
#include "tests/fixtures/CatalogMeshWriter.h"
#include "tests/fixtures/SampleCatalog.h"

namespace kitmoor::testing {

std::string EffectsText(const std::string& nitro, const std::string& explosion, const std::string& projectile,
                        const std::string& extra)
{
    // Each design must be a complete JSON value. `extra` lands right after the closing brace of
    // "cannon", so it has to bring its own leading comma, as in `,"x":1`.
    return R"({"schema":"vokra-spyre-effects@1","release":7,"vehicleId":"vokra-test_01",)"
           R"("items":{"nitro":{"id":"nitro-a","design":)" +
           nitro + R"(},"explosion":{"id":"explosion-a","design":)" + explosion +
           R"(},"projectile":{"id":"projectile-a","design":)" + projectile +
           R"(}},"visualScale":1,"cannon":{"muzzle":[0,0.2,-0.6],"accent":"#ff8a2a"})" + extra + "}";
}

std::string Layered(const std::vector<std::string>& layers)
{
    std::string text = R"({"style":"layers","nativeLayers":[)";
    // An element is pasted as it is, so one string may hold several layer objects separated by
    // commas.
    for (std::size_t i = 0; i < layers.size(); ++i) text += (i ? "," : "") + layers[i];
    return text + "]}";
}

std::string ModelRecord(const std::string& mesh, int triangles, int parts, const std::vector<std::string>& textures)
{
    std::string list;
    for (std::size_t i = 0; i < textures.size(); ++i) list += (i ? ",\"" : "\"") + textures[i] + "\"";
    return R"({"schema":"vokra-spyre-particle-model@1","mesh":")" + mesh + R"(","textures":[)" + list +
           R"(],"triangles":)" + std::to_string(triangles) + R"(,"parts":)" + std::to_string(parts) + "}";
}

void WriteParticleMesh(const std::filesystem::path& path, int triangles, int parts,
                       const std::vector<std::string>& textures, Vector3 diffuse)
{
    // `parts` must be above zero when there are triangles, because the loop below takes t % parts.
    std::vector<CatalogMeshWriter::Part> written(static_cast<std::size_t>(parts));
    for (int i = 0; i < parts; ++i) {
        written[static_cast<std::size_t>(i)].Diffuse = diffuse;
        if (static_cast<std::size_t>(i) < textures.size())
            written[static_cast<std::size_t>(i)].Texture = textures[static_cast<std::size_t>(i)];
    }
    // A triangle facing +Z and one facing -Z, in turn, so every view sees half of them.
    const Vector3 corners[2][3] = {{{-0.6f, -0.5f, 0.0f}, {0.6f, -0.5f, 0.0f}, {0.0f, 0.7f, 0.0f}},
                                   {{-0.6f, -0.5f, 0.0f}, {0.0f, 0.7f, 0.0f}, {0.6f, -0.5f, 0.0f}}};
    for (int t = 0; t < triangles; ++t) {
        // Triangles are dealt to the parts in turn: 6 over 2 parts gives 3 each. With an even
        // number of parts, the triangles of one part all face the same way.
        CatalogMeshWriter::Part& part = written[static_cast<std::size_t>(t % parts)];
        for (const Vector3& corner : corners[t % 2]) {
            CatalogMeshWriter::Vertex vertex;
            vertex.Position = corner;
            vertex.Normal = {0.0f, 0.0f, t % 2 == 0 ? 1.0f : -1.0f};
            vertex.TextureCoordinate = {corner.X + 0.5f, corner.Y + 0.5f};
            part.Vertices.push_back(vertex);
        }
    }
    CatalogMeshWriter::Write(path, written);
}

EffectCatalog::EffectCatalog(const std::string& effectsText)
{
    const JsonPtr document = SampleCatalog();
    data_ = std::make_unique<CatalogData>(folder_.Path(), document.get());
    // These ids must stay the same as the item ids written by EffectsText.
    data_->Loadout = {{"nitroId", "nitro-a"}, {"explosionId", "explosion-a"}, {"projectileId", "projectile-a"}};
    UseEffects(effectsText);
}

void EffectCatalog::UseEffects(const std::string& effectsText)
{
    data_->Effects = std::shared_ptr<const JsonNode>(JsonReader::Parse(effectsText));
}

} // namespace kitmoor::testing
