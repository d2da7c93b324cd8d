#pragma once

#include "shared/catalog/CatalogData.h"
#include "shared/render/CatalogEffects.h"
#include "shared/render/EffectDesign.h"
#include "support/Errors.h"
#include "support/JsonNode.h"
#include "tests/fixtures/AssetNames.h"
#include "tests/fixtures/TempFolder.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kitmoor::testing {

// Designs of the classic profiles, with every colour they read.
inline const std::string ClassicNitro = R"({"style":"flame","color":"#ff8a2a","accent":"#ffd04a","spark":"#ffffff"})";
inline const std::string ClassicExplosion = R"({"style":"plasma","color":"#ff4020","accent":"#ffe080"})";
inline const std::string ClassicProjectile = R"({"accent":"#80c0ff"})";

// The effects document of the sample catalog (release 7, car "vokra-test_01") with the three designs
// and the loadout ids "nitro-a", "explosion-a", "projectile-a". `extra` is spliced in as members.
std::string EffectsText(const std::string& nitro = ClassicNitro, const std::string& explosion = ClassicExplosion,
                        const std::string& projectile = ClassicProjectile, const std::string& extra = "");

// A design whose "nativeLayers" are the given layer objects.
std::string Layered(const std::vector<std::string>& layers);

// A "model" member value naming the mesh, with the given counts and textures.
std::string ModelRecord(const std::string& mesh, int triangles, int parts,
                        const std::vector<std::string>& textures = {});

// Writes a particle mesh of `parts` parts sharing `triangles` triangles, all inside the unit sphere;
// part i uses textures[i] when there is one. Vertex colours are white, diffuse `diffuse`.
void WriteParticleMesh(const std::filesystem::path& path, int triangles, int parts,
                       const std::vector<std::string>& textures = {}, Vector3 diffuse = Vector3::One);

// The sample catalog rooted in a temporary folder, with its loadout set and the effects tree held
// in memory (or left to "effects.json" in the folder when none is given).
class EffectCatalog {
public:
    explicit EffectCatalog(const std::string& effectsText = EffectsText());

    const std::filesystem::path& Folder() const { return folder_.Path(); }
    CatalogData& Data() { return *data_; }
    void UseEffects(const std::string& effectsText);
    EffectDesign Design() const { return EffectDesign(*data_); }
    CatalogEffects Effects(int seed = 1) const { return CatalogEffects(Design(), seed); }

private:
    TempFolder folder_;
    std::unique_ptr<CatalogData> data_;
};

// The message of the failure of `call` (with "InvalidData: " before invalid-data messages), or
// "no failure".
template <typename Call> std::string FailureOf(Call call)
{
    try {
        call();
    } catch (const InvalidDataError& error) {
        return std::string("InvalidData: ") + error.what();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "no failure";
}

} // namespace kitmoor::testing
