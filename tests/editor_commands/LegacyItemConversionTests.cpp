/*
 * Tests how single legacy items become cars and articles: first the static rules for ids, rarity
 * words and particle layers, then whole conversions into a staging catalog. The fixture builds one
 * small document that converts without error, and each test alters it before calling ConvertAll or
 * ConversionError, which read the document as it stands at that moment. The position of the items
 * matters, because tests reach some of them by index and others through the pointers kept by the
 * fixture.
 */
#include "editor/commands/LegacyCatalogMigration.h"
#include "editor/commands/LegacyItemConversion.h"
#include "shared/catalog/ArticleStore.h"
#include "shared/catalog/LocalCatalogStore.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "tests/editor_commands/CommandTest.h"
#include "tests/editor_commands/PreparedRelease.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

namespace kitmoor::testing {
namespace {

using Migration = LegacyCatalogMigration;

// The object and the member must both exist, since the result of Get is used without a check.
float Number(const JsonNode* object, std::string_view member) { return object->Get(member)->GetFloat(); }

const std::string& Text(const JsonNode* object, std::string_view member) { return object->Get(member)->GetString(); }

// The two colors are pure red and pure blue, so a test can tell from one channel which of them a
// layer took. Numbers that are not passed stay out of the design, which leaves the conversion to
// its own defaults.
JsonPtr Design(std::initializer_list<std::pair<std::string_view, double>> numbers)
{
    JsonPtr design = JsonNode::Object();
    design->Set("color", "#ff0000");
    design->Set("accent", "#0000ff");
    for (const auto& [key, value] : numbers) design->Set(key, value);
    return design;
}

TEST(LegacyMigrationIds, TheLegacyTypeAndIdNameTheNewItem)
{
    struct Case {
        std::string_view Type, Id, Expected;
    };
    // The results are written out in full, so any change in how an id is derived shows here. The
    // engine sound gets the article prefix and the car the local one, each followed by 24
    // hexadecimal digits.
    const Case cases[] = {{"engine_sound", "e1", "article-migrated-4331011a025abc002f127038"},
                          {"vehicle", "c1", "local-migrated-3a067451334817ff721b28c9"}};
    for (const Case& c : cases) {
        JsonPtr source = PreparedRelease::Source(c.Id, c.Type, "x");
        EXPECT_EQ(Migration::Id(*source), c.Expected);
    }
}

TEST(LegacyMigrationRarity, OnlyTheFourLegacyWordsAreKnown)
{
    const std::pair<std::string, std::string> known[] = {
        {"common", "comun"}, {"rare", "raro"}, {"epic", "epico"}, {"legendary", "legendario"}};
    for (const auto& [legacy, rarity] : known) EXPECT_EQ(Migration::Rarity(JsonNode::String(legacy).get()), rarity);
    // Refused are a known word in capitals, a word that is already translated and empty text, so
    // matching is exact and a converted value cannot pass through twice.
    for (const char* refused : {"Legendary", "legendario", ""}) {
        try {
            Migration::Rarity(JsonNode::String(refused).get());
            ADD_FAILURE() << refused;
        } catch (const InvalidDataError& error) {
            EXPECT_STREQ(error.what(), "Rareza desconocida");
        }
    }
    // An item with no rarity at all is refused in the same way and gets no default.
    EXPECT_THROW(Migration::Rarity(nullptr), InvalidDataError);
}

TEST(LegacyMigrationLayers, ANitroHasOneLayerPerNozzleUpToFour)
{
    struct Case {
        double Nozzles;
        std::vector<float> X;
    };
    // The spacing is 0.138, and the row of layers is centered on zero. A count of 2.9 is cut to 2
    // and gives -0.069 and 0.069, 7 is held to 4 and gives -0.207, -0.069, 0.069 and 0.207, and 0
    // still gives one layer at 0.
    const float step = 0.3f * 0.46f;
    const Case cases[] = {{2.9, {-0.5f * step, 0.5f * step}},
                          {7, {-1.5f * step, -0.5f * step, 0.5f * step, 1.5f * step}},
                          {0, {0.0f}}};
    for (const Case& c : cases) {
        const JsonPtr layers = Migration::Layers("nitro", *Design({{"nozzleCount", c.Nozzles}}));
        ASSERT_EQ(layers->Count(), c.X.size()) << c.Nozzles;
        for (std::size_t i = 0; i < c.X.size(); ++i) EXPECT_NEAR(Number(layers->At(i), "x"), c.X[i], 1e-6f);
        EXPECT_EQ(layers->At(0)->Get("shape")->TryGetInt32(), 0);
        // The layer starts in the design's color, red, and ends in its accent, blue.
        EXPECT_FLOAT_EQ(Number(layers->At(0), "red"), 1.0f);
        EXPECT_FLOAT_EQ(Number(layers->At(0), "endBlue"), 1.0f);
    }
}

TEST(LegacyMigrationLayers, AnExplosionHasItsLayerAndTheShockwave)
{
    const JsonPtr layers = Migration::Layers("explosion", *Design({{"shockwaveSize", 2.0}}));
    ASSERT_EQ(layers->Count(), 2u);
    // The design sets only the shockwave's size, so 80, 40 and 1 are what an explosion gets when
    // the design says nothing about them.
    EXPECT_FLOAT_EQ(Number(layers->At(0), "rate"), 80.0f);
    EXPECT_FLOAT_EQ(Number(layers->At(0), "count"), 40.0f);
    EXPECT_FLOAT_EQ(Number(layers->At(0), "life"), 1.0f);
    EXPECT_EQ(layers->At(1)->Get("shape")->TryGetInt32(), 2);
    // A size of 2 becomes 2 * 0.46 = 0.92, and the shockwave takes the accent color, hence no red
    // and full blue.
    EXPECT_FLOAT_EQ(Number(layers->At(1), "endSize"), 2.0f * 0.46f);
    EXPECT_FLOAT_EQ(Number(layers->At(1), "red"), 0.0f);
    EXPECT_FLOAT_EQ(Number(layers->At(1), "blue"), 1.0f);
}

// A prepared document with one item of every legacy type, converted into a staging catalog.
class LegacyItemConversionTest : public CommandTest {
protected:
    // The order of the calls fixes the indexes used by the tests: 0 is the car, 1 and 2 the
    // wheels, 3 the cannon, 4 the tombstone, 5 the projectile, 6 the nitro, 7 the explosion and 8
    // the engine sound.
    LegacyItemConversionTest()
    {
        const std::pair<int, std::string_view> shippedTypes[] = {{1, "wheel"}, {1, "wheel"}, {2, "cannon"}, {3, "tombstone"}};
        car = &Add(*shipped.Id(0, 0), "vehicle");
        JsonPtr body = JsonNode::Object();
        // The hash is copied from the shipped car because the conversion refuses a body that does
        // not match it. The wheels, cannon and tombstone below get theirs for the same reason.
        body->Set("sha256", shipped.Item(0, *shipped.Id(0, 0)).Get("sourceSha256")->GetString());
        JsonPtr assets = JsonNode::Object();
        assets->Set("body", std::move(body));
        car->Get("source")->Set("assets", std::move(assets));
        for (std::size_t i = 0; i < 4; ++i) {
            const auto& [slot, type] = shippedTypes[i];
            // The second row is the second wheel, so it takes index 1 of its slot; the other rows
            // take the first item.
            const std::string id = *shipped.Id(slot, i == 1 ? 1 : 0);
            JsonNode& item = Add(id, type);
            JsonPtr asset = JsonNode::Object();
            asset->Set("sha256", shipped.Item(slot, id).Get("sourceSha256")->GetString());
            JsonPtr itemAssets = JsonNode::Object();
            itemAssets->Set("asset", std::move(asset));
            item.Get("source")->Set("assets", std::move(itemAssets));
            item.Get("originals")->Push(prepared.Glb(id));
        }
        projectile = &Add("p1", "projectile");
        projectile->Set("mesh", prepared.Mesh({prepared.Thumbnail()}));
        projectile->Get("originals")->Push(prepared.Glb("p1"));
        // Only the travel sound is given, which lets a test see what the impact sound falls back
        // to.
        projectile->Get("sounds")->Set("audio-travel", prepared.Wave());
        projectile->Get("source")->Get("profile")->Set("design", Design({}));
        nitro = &Add("n1", "nitro");
        nitro->Get("source")->Get("profile")->Set("design", Design({{"soundSampleVolume", 3.0}}));
        Add("x1", "explosion").Get("source")->Get("profile")->Set("design", Design({}));
        Add("e1", "engine_sound");
    }

    JsonNode& Add(std::string_view id, std::string_view type)
    {
        return prepared.Add(PreparedRelease::Source(id, type, "Legado " + std::string(id)));
    }

    // Converts every item; the saved articles by legacy id.
    std::map<std::string, NativeArticle> ConvertAll()
    {
        const LegacyItems legacy(prepared.Items());
        // Built anew on each call, so changes made to the document by a test are seen. The shipped
        // garage supplies the meshes' expected hashes.
        LegacyItemConversion conversion(legacy, prepared.Folder(), shipped, staging, 14);
        for (const JsonPtr& item : prepared.Items().Items()) conversion.Convert(*item);
        std::map<std::string, NativeArticle> articles;
        for (NativeArticle& article : ArticleStore(staging).Load(false))
            articles.emplace(Text(article.Migration.get(), "sourceId"), std::move(article));
        return articles;
    }

    // Returns empty text when every item converts, which matches none of the expected messages, so
    // a case that is wrongly accepted fails its comparison.
    std::string ConversionError()
    {
        try {
            ConvertAll();
        } catch (const KitmoorError& error) {
            return error.what();
        }
        return "";
    }

    PreparedRelease prepared{folder / "prepared"};
    GarageCatalog shipped;
    LocalCatalogStore staging{folder / "staging" / "catalog"};
    // Point at items inside the prepared document. They must be set again whenever the document's
    // items are replaced.
    JsonNode* car = nullptr;
    JsonNode* projectile = nullptr;
    JsonNode* nitro = nullptr;
};

TEST_F(LegacyItemConversionTest, AnUnknownFactoryPieceIsTheFirstOfItsType)
{
    JsonPtr game = JsonNode::Object();
    // The wheel id matches nothing, so the first wheel, item 1, is expected although there are
    // two. The cannon id is known and leads to item 3, and the engine is not named at all.
    game->Set("defaultWheelId", "rueda-que-no-existe");
    game->Set("defaultCannonId", *shipped.Id(2, 0));
    car->Get("source")->Get("profile")->Set("game", std::move(game));
    ConvertAll();

    const std::vector<LocalVehicle> cars = staging.Load(false);
    ASSERT_EQ(cars.size(), 1u);
    const GarageSelection& reference = *cars[0].Calibration.Reference;
    EXPECT_EQ(reference.Vehicle, cars[0].Id);
    EXPECT_EQ(reference.Wheel, Migration::Id(*prepared.Items().At(1)->Get("source")));
    EXPECT_EQ(reference.Cannon, Migration::Id(*prepared.Items().At(3)->Get("source")));
    // The source built here has another name than the converted item and still gives the same id,
    // so the name plays no part in it.
    EXPECT_EQ(reference.Engine, Migration::Id(*PreparedRelease::Source("e1", "engine_sound", "")));
    EXPECT_EQ(cars[0].Status, "ready");
    EXPECT_EQ(cars[0].SourceHash, cars[0].Calibration.SourceHash);
}

TEST_F(LegacyItemConversionTest, SoundsAreCopiedOrSynthesizedOnceAndKeepTheDesignVolume)
{
    // A second nitro of the same design and no sound synthesizes the same bytes.
    Add("n2", "nitro").Get("source")->Get("profile")->Set("design", Design({{"soundSampleVolume", 3.0}}));
    const std::map<std::string, NativeArticle> articles = ConvertAll();

    const NativeArticle& n1 = articles.at("n1");
    // From a design volume of 3, the article's audio holds 1 while its catalog entry keeps the
    // full 3.
    EXPECT_FLOAT_EQ(Number(n1.Audio.get(), "volume"), 1.0f);
    EXPECT_FLOAT_EQ(Number(n1.Entry->Get("sound"), "volume"), 3.0f);
    EXPECT_EQ(n1.Entry->Get("sound")->Get("loop")->GetBoolean(), true);
    // The same design gives the same bytes, and files are named by content, so both nitros share
    // one sound file.
    EXPECT_EQ(n1.Sound, articles.at("n2").Sound);
    int waves = 0;
    for (const auto& entry : std::filesystem::directory_iterator(staging.DirectoryPath() / "assets"))
        if (entry.path().extension() == ".wav" && entry.path().filename() == *n1.Sound) ++waves;
    EXPECT_EQ(waves, 1);

    const NativeArticle& p1 = articles.at("p1");
    const std::string travel = Text(projectile->Get("sounds"), "audio-travel");
    EXPECT_EQ(p1.Sound, travel);
    // With no impact sound in the document, the travel sound serves for both, but the impact plays
    // once and does not loop.
    EXPECT_EQ(Text(p1.Entry->Get("impactSound"), "file"), travel);
    EXPECT_EQ(p1.Entry->Get("impactSound")->Get("loop")->GetBoolean(), false);
    EXPECT_EQ(Text(p1.Entry.get(), "mesh"), *p1.Mesh);
    EXPECT_EQ(articles.at("x1").Emitters->Count(), 2u);
    // An explosion's layers are derived from its design and are marked for a visual check; the
    // projectile is not marked.
    EXPECT_EQ(articles.at("x1").Migration->Get("effectsNeedVisualReview")->GetBoolean(), true);
    EXPECT_EQ(p1.Migration->Get("effectsNeedVisualReview")->GetBoolean(), false);
}

TEST_F(LegacyItemConversionTest, AMeshTextureUsedTwiceIsListedOnce)
{
    const std::string other = prepared.Prepared(std::vector<std::uint8_t>{'t', 'e', 'x'}, ".png");
    const std::string thumbnail = prepared.Thumbnail();
    // The empty name is skipped and the repeated one dropped, so four entries become two, in the
    // order of first use.
    projectile->Set("mesh", prepared.Mesh({thumbnail, "", thumbnail, other}));
    const std::map<std::string, NativeArticle> articles = ConvertAll();
    const NativeArticle& p1 = articles.at("p1");
    EXPECT_EQ(p1.Textures, (std::vector<std::string>{thumbnail, other}));
    EXPECT_EQ(p1.Source, projectile->Get("originals")->At(0)->GetString());
}

TEST_F(LegacyItemConversionTest, ItemsThatCannotBeConvertedAreRefused)
{
    struct Case {
        std::string Name;
        std::function<void()> Change;
        std::string Error;
    };
    // Each change spoils one thing in a document that otherwise converts, so the message can only
    // come from that fault. The lambdas read the fixture's pointers when they run, and so follow
    // the items that are put back after each case.
    const std::vector<Case> cases = {
        {"damaged thumbnail",
         [this] {
             // The file exists under a well-formed name, so the refusal comes from its content and
             // not from a missing file.
             const std::string damaged = std::string(64, 'c') + ".png";
             Files::WriteAllText(prepared.Folder() / "prepared" / damaged, "not the picture");
             nitro->Set("thumbnail", damaged);
         },
         "Miniatura dañada"},
        {"car of another body",
         [this] {
             car->Get("source")->Get("assets")->Get("body")->Set("sha256", std::string(64, '0'));
         },
         "La malla del auto no coincide con el original"},
        {"wheel of another mesh",
         [this] {
             // Item 1 is the first wheel, which is why the message names that wheel's shipped id.
             prepared.Items().At(1)->Get("source")->Get("assets")->Get("asset")->Set("sha256", std::string(64, '0'));
         },
         "Malla incompatible: " + *shipped.Id(1, 0)},
        {"design word for a number",
         [this] { nitro->Get("source")->Get("profile")->Get("design")->Set("particleCount", "muchas"); },
         "Número inválido: particleCount"},
        {"original not named by content",
         [this] { nitro->Get("originals")->Push("modelo.glb"); }, "Referencia de archivo inválida."},
        {"original of other content",
         [this] {
             // The name has the right form, unlike modelo.glb in the case above, so this one gets
             // as far as the comparison with the file's bytes. Both use the nitro, whose originals
             // are checked even though it needs no model.
             const std::string forged = std::string(64, 'd') + ".glb";
             Files::WriteAllText(prepared.Folder() / "originals" / forged, "glTF");
             nitro->Get("originals")->Push(forged);
         },
         "Hash incorrecto: " + std::string(64, 'd') + ".glb"},
        {"projectile without its GLB",
         [this] { projectile->Set("originals", JsonNode::Array()); },
         "Falta el GLB original de Legado p1"},
        {"legacy rarity in capitals", [this] { nitro->Get("source")->Set("rarity", "Epic"); },
         "Rareza desconocida"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new catalog for each case keeps articles saved before an earlier failure out of this
        // one.
        staging = LocalCatalogStore(folder / c.Name / "catalog");
        // A deep copy, because the change edits nodes in place and the document could not be
        // restored from references to them.
        const JsonPtr saved = prepared.Items().Clone();
        c.Change();
        EXPECT_EQ(ConversionError(), c.Error);
        // Back to the good document for the next case.
        while (prepared.Items().Count() > 0) prepared.Remove(0);
        for (const JsonPtr& item : saved->Items()) prepared.Items().Push(item->Clone());
        // The earlier pointers refer to items that were removed, so they are taken again from the
        // indexes set by the constructor's order.
        car = prepared.Items().At(0);
        projectile = prepared.Items().At(5);
        nitro = prepared.Items().At(6);
    }
}

} // namespace
} // namespace kitmoor::testing
