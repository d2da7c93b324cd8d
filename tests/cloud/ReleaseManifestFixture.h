/*
 * Builds sample releases in memory: cars and articles ready for publishing, and the manifest that
 * lists them with the assets they refer to. A test can start from Typical(), change its items or
 * its asset lists, and then call Build, which works the manifest out anew from the current
 * members. Asset names come from NativeCatalogSync::References, so a changed item changes the list
 * too. ShippedGarageScope redirects the catalog's data folder for as long as it lives.
 */
#pragma once

#include "shared/catalog/CatalogData.h"
#include "shared/catalog/GarageSelection.h"
#include "shared/catalog/LocalVehicle.h"
#include "shared/catalog/NativeArticle.h"
#include "shared/cloud/NativeCatalogSync.h"
#include "support/Guid.h"
#include "support/JsonNode.h"
#include "support/Text.h"
#include "tests/stores/StoreSamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace kitmoor::testing {

// Points the runtime data folder at the shipped content the build wrote, for one test.
class ShippedGarageScope {
public:
    // The path is shared by the whole process. Copies are forbidden because the end of a copy
    // would reset it too early; for the same reason scopes must not be nested, as the inner one's
    // end clears the path for the outer one.
    ShippedGarageScope() { CatalogData::SetDefaultPathForTesting(std::filesystem::path(KITMOOR_CLOUD_RUNTIME_DIR)); }
    ~ShippedGarageScope() { CatalogData::SetDefaultPathForTesting(std::nullopt); }
    ShippedGarageScope(const ShippedGarageScope&) = delete;
    ShippedGarageScope& operator=(const ShippedGarageScope&) = delete;
};

// The factory equipment of the shipped garage, for the car of that id.
inline GarageSelection ShippedEquipment(const std::string& vehicle)
{
    // Filled by position: the car's id, then seven equipment ids. The order has to follow that of
    // GarageSelection.
    return {vehicle,           "rueda-clasica", "canon-clasico",    "lapida-clasica",
            "proyectil-clasico", "nitro-llama", "explosion-plasma", "motor-v8-clasico"};
}

// A car that needs nothing more to be published: shipped equipment, a thumbnail, free.
inline LocalVehicle PublishableCar(const std::string& id, std::string mesh = AssetOf('a', ".mesh"),
                                   std::vector<std::string> textures = {AssetOf('b', ".png")})
{
    LocalVehicle vehicle = SampleVehicle(id, std::move(mesh), std::move(textures));
    vehicle.Thumbnail = AssetOf('c', ".png");
    vehicle.Status = "ready";
    // The reference carries the car's own id, so a test that renames the car afterwards has to
    // change it here too.
    vehicle.Calibration.Reference = ShippedEquipment(id);
    return vehicle;
}

inline NativeArticle ReadyArticle(const std::string& id, const std::string& name, const std::string& kind)
{
    NativeArticle article = SampleArticle(id, name, kind);
    article.Status = "ready";
    // The same thumbnail name as in PublishableCar, so a release with both refers to it several
    // times but lists it once.
    article.Thumbnail = AssetOf('c', ".png");
    return article;
}

inline JsonPtr Links(std::initializer_list<std::pair<std::string, std::string>> links)
{
    JsonPtr object = JsonNode::Object();
    for (const auto& [name, id] : links) object->Set(name, id);
    return object;
}

// The items of a release and the asset list that goes with them.
struct ReleaseSample {
    std::vector<LocalVehicle> Vehicles;
    std::vector<NativeArticle> Articles;
    // Listed after the references, as they are.
    std::vector<std::string> ExtraAssets;
    // References left out of "assets".
    std::set<std::string> Unlisted;

    // A car with shipped equipment; a wheel; a cannon whose shot sounds are a sound article; a pack
    // of the wheel.
    static ReleaseSample Typical()
    {
        ReleaseSample sample;
        sample.Vehicles.push_back(PublishableCar("local-coupe"));
        NativeArticle wheel = ReadyArticle("article-rueda", "Rueda de prueba", "wheel");
        wheel.Mesh = AssetOf('d', ".mesh");
        sample.Articles.push_back(std::move(wheel));
        NativeArticle cannon = ReadyArticle("article-canon", "Cañón de prueba", "cannon");
        // Links name other articles of the sample by id. Renaming or removing article-disparo, or
        // the pack's article-rueda, leaves the link pointing at nothing.
        cannon.Links = Links({{"sound", "article-disparo"}});
        sample.Articles.push_back(std::move(cannon));
        NativeArticle sound = ReadyArticle("article-disparo", "Disparo de prueba", "sound");
        // The file name goes into the entry as sound.file, a nested object, not into the article's
        // Sound member.
        sound.Entry->Set("sound", JsonNode::Object()).Get("sound")->Set("file", AssetOf('e', ".wav"));
        sample.Articles.push_back(std::move(sound));
        NativeArticle pack = ReadyArticle("article-pack", "Pack de prueba", "pack");
        pack.Links = Links({{"wheel", "article-rueda"}});
        sample.Articles.push_back(std::move(pack));
        return sample;
    }

    // The id must belong to an article in the sample, because the search result is dereferenced
    // unchecked. The reference is valid only until Articles grows or shrinks.
    NativeArticle& Article(const std::string& id)
    {
        return *std::find_if(Articles.begin(), Articles.end(), [&](const NativeArticle& a) { return a.Id == id; });
    }

    JsonPtr Build(const Guid& instance) const
    {
        std::vector<std::string> names;
        JsonPtr vehicles = JsonNode::Array();
        for (const LocalVehicle& vehicle : Vehicles) {
            for (const std::string& name : NativeCatalogSync::References(vehicle)) names.push_back(name);
            vehicles->Push(vehicle.Json());
        }
        JsonPtr articles = JsonNode::Array();
        for (const NativeArticle& article : Articles) {
            for (const std::string& name : NativeCatalogSync::References(article)) names.push_back(name);
            articles->Push(article.Json());
        }
        // Sorting has to come first, since unique drops only neighbours that are equal. For
        // example c, a, c becomes a, c, c and then a, c.
        std::sort(names.begin(), names.end(), Text::LessOrdinal);
        names.erase(std::unique(names.begin(), names.end()), names.end());
        JsonPtr assets = JsonNode::Array();
        // Left out after merging, so one name in Unlisted removes the asset however many items
        // refer to it.
        for (const std::string& name : names)
            if (!Unlisted.contains(name)) assets->Push(name);
        // Appended without sorting or merging, so a test can produce a list with a duplicate, an
        // unreferenced name or a wrong order.
        for (const std::string& name : ExtraAssets) assets->Push(name);

        JsonPtr manifest = JsonNode::Object();
        manifest->Set("schema", NativeCatalogSync::Schema);
        manifest->Set("instance", instance.ToString("D"));
        manifest->Set("vehicles", std::move(vehicles));
        manifest->Set("articles", std::move(articles));
        manifest->Set("assets", std::move(assets));
        return manifest;
    }
};

} // namespace kitmoor::testing
