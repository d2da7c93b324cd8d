/*
 * Checks how a catalog release is validated, reduced to its public form, compared with local items
 * and indexed by id. Two case tables drive parameterised tests: a row changes a sample release or
 * an article and states the outcome. Validation rows run from sample to change, built manifest,
 * edit and then Validate, with one instance id shared by manifest and settings. The other tests
 * start from wheels and cars whose files have distinguishable names and look at what survives in
 * the public JSON. Messages are compared whole, so both the wording and the order in which rules
 * are reported are pinned.
 */
#include "services/fake/FakeService.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/NativePaint.h"
#include "shared/cloud/NativeCatalogSync.h"
#include "support/Errors.h"
#include "support/JsonWriter.h"
#include "tests/cloud/ReleaseManifestFixture.h"
#include "tests/fixtures/ErrorMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kitmoor::testing {
namespace {

// Pads a decimal number on the left to the 64 characters of a content name: Hex(7) is 63 zeros and
// a 7. Decimal digits are also hex digits, and different numbers give different names.
std::string Hex(int n, char pad = '0')
{
    std::string digits = std::to_string(n);
    return std::string(64 - digits.size(), pad) + digits;
}

// Extra distinct names until the manifest lists that many; the typical sample references five.
void ListDistinct(ReleaseSample& sample, int total)
{
    // A total of 10000 adds 9995 names, Hex(0) to Hex(9994), and 10001 adds one more. The 5 must
    // follow the typical sample: if that gains a file, both limit cases shift by one.
    for (int i = 0; i < total - 5; ++i) sample.ExtraAssets.push_back(Hex(i) + ".png");
}

// The total counts cars and articles together, since the limit under test covers both lists.
void AddWheels(ReleaseSample& sample, int total)
{
    // Numbering continues from the current item count, so the loop ends at exactly the total. The
    // typical sample has one car and four articles, so a total of 2000 adds article-w5 to
    // article-w1999, which is 1995 wheels.
    const int start = static_cast<int>(sample.Vehicles.size() + sample.Articles.size());
    for (int i = start; i < total; ++i)
        sample.Articles.push_back(ReadyArticle("article-w" + std::to_string(i), "Rueda " + std::to_string(i), "wheel"));
}

// One row of the validation table. An empty Change or Edit is skipped, so a row fills in only the
// stage it needs.
struct ValidateCase {
    const char* Name;
    // Runs on the typed sample before Build, so the manifest is generated from the changed items.
    std::function<void(ReleaseSample&)> Change;
    // Applied to the built manifest.
    std::function<void(JsonNode&)> Edit;
    // Handed to Validate as its last argument; the two rows about a body for sale show the
    // difference it makes.
    bool Strict;
    // Empty: the manifest passes.
    std::string Message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ValidateCase. It makes a failure print the row's name in place of the raw bytes of the struct.
void PrintTo(const ValidateCase& c, std::ostream* os) { *os << c.Name; }

// These strings must stay above the table. Objects of one source file are constructed from top to
// bottom, and the rows copy the texts while the table itself is being constructed.
const std::string Duplicate = "Catálogo duplicado o demasiado grande";
const std::string Invalid = "Referencia nativa inválida";
const std::string Sources = "La publicación no incluye fuentes GLB privadas";
// Ends in a space because the rows append the name of the article that holds the bad link; the
// equipment text below already includes the name of the car.
const std::string WrongDependency = "Dependencia de categoría incorrecta en ";
const std::string WrongEquipment = "Equipamiento de categoría incorrecta en Coupé de prueba";

// Limits are tested in pairs, the largest accepted count beside the first refused one. Rows that
// break two rules at once fix which message is reported first, so reordering the checks in
// Validate shows up here.
const ValidateCase ValidateCases[] = {
    {"Typical", {}, {}, true, ""},
    {"TwoThousandItems", [](ReleaseSample& s) { AddWheels(s, 2000); }, {}, true, ""},
    {"TwoThousandAndOneItems", [](ReleaseSample& s) { AddWheels(s, 2001); }, {}, true, Duplicate},
    {"CarAndArticleShareAnId", [](ReleaseSample& s) { s.Vehicles.push_back(PublishableCar("article-rueda")); }, {},
     true, Duplicate},
    {"TenThousandNames", [](ReleaseSample& s) { ListDistinct(s, 10000); }, {}, true, ""},
    {"TenThousandAndOneNames", [](ReleaseSample& s) { ListDistinct(s, 10001); }, {}, true, "Demasiados recursos"},
    {"ANameListedTwiceCountsOnce",
     [](ReleaseSample& s) {
         // ExtraAssets ends with 9996 entries but 9995 distinct names. With the five of the sample
         // the distinct count is still 10000, so the repetition must not push the release over the
         // limit.
         ListDistinct(s, 10000);
         s.ExtraAssets.push_back(s.ExtraAssets.front());
     },
     {}, true, ""},
    {"GlbContentAddress", [](ReleaseSample& s) { s.ExtraAssets.push_back(AssetOf('f', ".glb")); }, {}, true, Invalid},
    {"WebpContentAddress", [](ReleaseSample& s) { s.ExtraAssets.push_back(AssetOf('f', ".webp")); }, {}, true, Invalid},
    {"NameWithAFolder", [](ReleaseSample& s) { s.ExtraAssets.push_back("x/" + AssetOf('f', ".png")); }, {}, true, Invalid},
    {"ReferenceNotListed", [](ReleaseSample& s) { s.Unlisted.insert(AssetOf('e', ".wav")); }, {}, true,
     "Falta recurso en el manifiesto: " + AssetOf('e', ".wav")},
    {"ArticleWithASource", [](ReleaseSample& s) { s.Article("article-rueda").Source = AssetOf('f', ".glb"); }, {},
     true, Sources},
    {"ArticleWithOriginals", [](ReleaseSample& s) { s.Article("article-rueda").Originals = {AssetOf('f', ".glb")}; },
     {}, true, Sources},
    {"CarWithOriginals", [](ReleaseSample& s) { s.Vehicles[0].Originals = std::vector{AssetOf('f', ".glb")}; }, {},
     true, Sources},
    {"PackWheelNamesACannon", [](ReleaseSample& s) { s.Article("article-pack").Links = Links({{"wheel", "article-canon"}}); },
     {}, true, WrongDependency + "Pack de prueba"},
    {"PackLinksAShippedWheel", [](ReleaseSample& s) { s.Article("article-pack").Links = Links({{"wheel", "rueda-clasica"}}); },
     {}, true, ""},
    {"PackLinkOfNoSlot", [](ReleaseSample& s) { s.Article("article-pack").Links = Links({{"roof", "article-rueda"}}); },
     {}, true, WrongDependency + "Pack de prueba"},
    {"CannonSoundIsAShippedOnlySound",
     [](ReleaseSample& s) { s.Article("article-canon").Links = Links({{"sound", "fire"}}); }, {}, true,
     WrongDependency + "Cañón de prueba"},
    {"CannonImpactSoundIsAWheel",
     [](ReleaseSample& s) { s.Article("article-canon").Links = Links({{"impactSound", "article-rueda"}}); }, {}, true,
     WrongDependency + "Cañón de prueba"},
    {"EmptyLinksIgnored",
     [](ReleaseSample& s) {
         // An empty id means no link, and it is skipped before the slot name is looked at: "roof"
         // passes here, although the same slot with a real id is refused in PackLinkOfNoSlot.
         s.Article("article-canon").Links = Links({{"sound", ""}, {"muzzle", ""}});
         s.Article("article-pack").Links = Links({{"cannon", ""}, {"roof", ""}});
     },
     {}, true, ""},
    {"UnknownEngine", [](ReleaseSample& s) { s.Vehicles[0].Calibration.Reference->Engine = "motor-inexistente"; }, {},
     true, WrongEquipment},
    {"EngineOfTheManifest",
     [](ReleaseSample& s) {
         // The engine exists only as an article of this same release, so equipment must also be
         // looked up among the items being published. Its kind matters too: the next row puts a
         // wheel in the slot and fails.
         s.Articles.push_back(ReadyArticle("article-motor", "Motor de prueba", "engine"));
         s.Vehicles[0].Calibration.Reference->Engine = "article-motor";
     },
     {}, true, ""},
    {"EngineSlotHoldsAWheel", [](ReleaseSample& s) { s.Vehicles[0].Calibration.Reference->Engine = "article-rueda"; },
     {}, true, WrongEquipment},
    {"UnknownEngineOfABodyForSale",
     [](ReleaseSample& s) {
         // The engine id is the one that UnknownEngine refuses. Here the car is sold as a body
         // with options and Strict is off, and the same id goes through.
         LocalVehicle& car = s.Vehicles[0];
         car.Calibration.Reference->Engine = "motor-inexistente";
         car.PurchaseModel = std::string(LocalVehicle::BodyOptionsModel);
         car.Acquisition = "spyres";
         car.Price = 900;
     },
     {}, false, ""},
    {"StrictReadinessOfABodyForSale",
     [](ReleaseSample& s) {
         // The same sale terms without the unknown engine, now with Strict on: the readiness rules
         // apply and the lack of a publishable wheel is reported.
         LocalVehicle& car = s.Vehicles[0];
         car.PurchaseModel = std::string(LocalVehicle::BodyOptionsModel);
         car.Acquisition = "spyres";
         car.Price = 900;
     },
     {}, true, "Coupé de prueba · RUEDAS: falta una pieza publicable del catálogo."},
    {"SourcesBeforeEquipment",
     [](ReleaseSample& s) {
         // Breaks two rules, and the private source has to win over the unknown engine even though
         // the engine is set first.
         s.Vehicles[0].Calibration.Reference->Engine = "motor-inexistente";
         s.Article("article-rueda").Source = AssetOf('f', ".glb");
     },
     {}, true, Sources},
    {"AnotherInstanceBeforeAnyDocument", {},
     [](JsonNode& m) {
         // Also breaks two rules: a foreign instance, and a bare number where a car document
         // belongs. Getting the instance message shows that the header is compared before the
         // items are parsed.
         m.Set("instance", Guid::NewGuid().ToString("D"));
         m.Get("vehicles")->Push(std::int32_t{5});
     },
     true, "Publicación de otro producto/instancia"},
    {"InstanceInUpperCase", {},
     [](JsonNode& m) { m.Set("instance", Text::ToUpperInvariant(m.Get("instance")->GetString())); }, true,
     "Publicación de otro producto/instancia"},
    {"AnotherSchema", {}, [](JsonNode& m) { m.Set("schema", "vokra-spyre-native-release@2"); }, true,
     "Publicación de otro producto/instancia"},
    {"UnreadableCar", {}, [](JsonNode& m) { m.Get("vehicles")->At(0)->Set("schema", "x"); }, true,
     "Versión de artículo desconocida."},
};

// Gives each row a fresh instance id and keeps the shipped garage scope alive from before the test
// body until after it.
class ReleaseValidate : public ::testing::TestWithParam<ValidateCase> {
protected:
    ShippedGarageScope shipped;
    Guid instance = Guid::NewGuid();
};

// Runs one row through Change, Build, Edit and Validate. Edit comes last because it plants values
// in the JSON that the typed sample is not used to produce, such as another schema or a number
// among the cars.
TEST_P(ReleaseValidate, FirstBrokenRuleWins)
{
    const ValidateCase& c = GetParam();
    ReleaseSample sample = ReleaseSample::Typical();
    if (c.Change) c.Change(sample);
    JsonPtr manifest = sample.Build(instance);
    if (c.Edit) c.Edit(*manifest);
    // Built from the same id as the manifest, so the instance check fails only for rows whose Edit
    // touches the header.
    const NativeServiceConfig settings = FakeService::Settings(instance);
    if (c.Message.empty()) {
        EXPECT_NO_THROW(NativeCatalogSync::Validate(*manifest, settings, c.Strict));
    } else {
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { NativeCatalogSync::Validate(*manifest, settings, c.Strict); }),
                  c.Message);
    }
}

// The row name becomes part of the test name, so it must be unique in the table and made of
// letters and digits only, without spaces.
INSTANTIATE_TEST_SUITE_P(Cases, ReleaseValidate, ::testing::ValuesIn(ValidateCases),
                         [](const ::testing::TestParamInfo<ValidateCase>& info) { return std::string(info.param.Name); });

// Shared by the tests of public documents and references; the scope only has to outlive the test
// body.
class ReleaseForms : public ::testing::Test {
protected:
    ShippedGarageScope shipped;
};

// A wheel with a value in the places that publication drops or replaces. Each file has its own
// letter, from a to e, so an assertion that sees the wrong letter tells which field it was taken
// from.
NativeArticle CompiledWheel()
{
    NativeArticle article = ReadyArticle("article-rueda", "Rueda de prueba", "wheel");
    article.Mesh = AssetOf('a', ".mesh");
    article.Source = AssetOf('b', ".glb");
    article.Sound = AssetOf('c', ".wav");
    article.Originals = {AssetOf('d', ".glb")};
    article.Model->Set("scale", 2.0f);
    article.Model->Set("yaw", 45.0f);
    // Differs from the article's own mesh, which is a, so the tests can tell whether the public
    // mesh came from the entry.
    article.Entry->Set("mesh", AssetOf('e', ".mesh"));
    JsonPtr migration = JsonNode::Object();
    migration->Set("sourceId", "rueda-vieja");
    migration->Set("sourceProfile", JsonNode::Object());
    migration->Set("effectsNeedVisualReview", true);
    article.Migration = std::move(migration);
    return article;
}

// The public article takes its mesh from the compiled entry, not from the article's own field.
TEST_F(ReleaseForms, APublicArticleTakesTheCompiledEntryAndDropsPrivateFiles)
{
    const JsonPtr form = NativeCatalogSync::PublicDocument(*CompiledWheel().Json());
    EXPECT_EQ(form->Get("mesh")->GetString(), AssetOf('e', ".mesh"));
    // An entry without a compiled sound publishes none, whatever the article recorded.
    ASSERT_TRUE(form->Contains("sound"));
    // The key was required to exist first, so this means an explicit null and not an absent
    // member.
    EXPECT_EQ(form->Get("sound"), nullptr);
    EXPECT_EQ(form->Get("source"), nullptr);
    EXPECT_EQ(form->Get("originals")->Count(), 0u);
    // Scale 2 and yaw 45 are gone: without paint in the entry, the public model is exactly the set
    // of defaults.
    EXPECT_EQ(JsonWriter::Compact(form->Get("model")),
              JsonWriter::Compact(ArticleKinds::Defaults(ArticleKinds::ModelFields()).get()));
    // Of the three migration members only sourceId is left.
    EXPECT_EQ(JsonWriter::Compact(form->Get("migration")), "{\"sourceId\":\"rueda-vieja\"}");
    EXPECT_EQ(form->Get("status")->GetString(), "ready");
}

// The counterpart of the previous test: once the entry has paint and sound, both must reach the
// public article.
TEST_F(ReleaseForms, TheEntryPaintAndSoundLandInThePublicArticle)
{
    NativeArticle article = CompiledWheel();
    NativePaint paint;
    paint.Mode = 2;
    paint.Tint = {0.25f, 0.5f, 0.75f};
    article.Entry->Set("nativePaint", NativePaint::Json(paint));
    // Set is chained with Get to reach the object just stored, so the file name goes into the
    // entry's own node.
    article.Entry->Set("sound", JsonNode::Object()).Get("sound")->Set("file", AssetOf('f', ".wav"));

    const JsonPtr form = NativeCatalogSync::PublicDocument(*article.Json());
    EXPECT_EQ(form->Get("sound")->GetString(), AssetOf('f', ".wav"));
    JsonPtr expected = ArticleKinds::Defaults(ArticleKinds::ModelFields());
    // The expected model is the defaults with only the paint applied, so scale and yaw must still
    // be absent from the result.
    NativePaint::ApplyToModel(paint, *expected);
    EXPECT_EQ(JsonWriter::Compact(form->Get("model")), JsonWriter::Compact(expected.get()));
    // A literal check beside the comparison: if ApplyToModel did nothing, both models could match
    // and still be wrong.
    EXPECT_EQ(form->Get("model")->Get("paintMode")->GetDouble(), 2.0);
}

// Fills the private parts of a car, then requires everything else to come back equal after a round
// trip through JSON.
TEST_F(ReleaseForms, APublicCarKeepsItsStatusAndLosesItsPrivateParts)
{
    LocalVehicle car = PublishableCar("local-coupe");
    car.Originals = std::vector{AssetOf('f', ".glb")};
    car.DefaultBodyOffer = true;
    car.PurchaseModel = std::string(LocalVehicle::BodyOptionsModel);
    car.Acquisition = "spyres";
    car.Price = 900;
    JsonPtr migration = JsonNode::Object();
    // The value is false on purpose: a migration member is kept for its name, so a false one must
    // not be dropped as if it were empty.
    migration->Set("starter", false);
    migration->Set("sourceProfile", JsonNode::Object());
    car.Migration = std::move(migration);

    const JsonPtr form = NativeCatalogSync::PublicDocument(*car.Json());
    // The member is removed altogether, not written as false; parsing the form then yields false
    // again, as the expected car below requires.
    EXPECT_FALSE(form->Contains("defaultBodyOffer"));
    EXPECT_EQ(form->Get("originals")->Count(), 0u);
    EXPECT_EQ(JsonWriter::Compact(form->Get("migration")), "{\"starter\":false}");
    // Starts from the full car and undoes only the three private parts, so any other field lost or
    // altered in the public form breaks the equality.
    LocalVehicle expected = car;
    expected.Originals = std::vector<std::string>();
    expected.DefaultBodyOffer = false;
    JsonPtr publicMigration = JsonNode::Object();
    publicMigration->Set("starter", false);
    expected.Migration = std::move(publicMigration);
    EXPECT_EQ(LocalVehicle::Parse(JsonWriter::Compact(form.get())), expected);
}

// For an article the order is textures, own mesh, thumbnail, then the entry's mesh, sound and
// impact sound. The source b, the own sound c and the original d must not appear.
TEST_F(ReleaseForms, ReferencesFollowTheDocumentOrder)
{
    NativeArticle article = CompiledWheel();
    article.Textures = {AssetOf('1', ".png")};
    article.Thumbnail = AssetOf('2', ".png");
    article.Entry->Set("sound", JsonNode::Object()).Get("sound")->Set("file", AssetOf('3', ".wav"));
    article.Entry->Set("impactSound", JsonNode::Object()).Get("impactSound")->Set("file", AssetOf('4', ".wav"));
    EXPECT_EQ(NativeCatalogSync::References(article),
              (std::vector<std::string>{AssetOf('1', ".png"), AssetOf('a', ".mesh"), AssetOf('2', ".png"),
                                        AssetOf('e', ".mesh"), AssetOf('3', ".wav"), AssetOf('4', ".wav")}));

    // Textures 6 and 7 come before mesh 5, which rules out a result sorted by name. The thumbnail
    // is cleared, so an empty one must add nothing.
    LocalVehicle car = PublishableCar("local-coupe", AssetOf('5', ".mesh"), {AssetOf('6', ".png"), AssetOf('7', ".jpg")});
    car.Thumbnail.reset();
    EXPECT_EQ(NativeCatalogSync::References(car),
              (std::vector<std::string>{AssetOf('6', ".png"), AssetOf('7', ".jpg"), AssetOf('5', ".mesh")}));
}

// One change to a local wheel, and whether it still counts as equal to the published one.
struct SameCase {
    const char* Name;
    std::function<void(NativeArticle&)> Change;
    bool Same;
};

void PrintTo(const SameCase& c, std::ostream* os) { *os << c.Name; }

// Rows marked true touch what the comparison must ignore. The own sound is one, because the public
// sound comes from the entry, and the model scale is another, because the public model is rebuilt
// from defaults. Rows marked false alter something that buyers would receive, such as the name,
// price or compiled mesh.
const SameCase SameCases[] = {
    {"Version", [](NativeArticle& a) { a.Version = 9; }, true},
    {"Status", [](NativeArticle& a) { a.Status = "draft"; }, true},
    {"ReviewStamp", [](NativeArticle& a) { a.PresentationReview = "v2:abc"; }, true},
    {"Source", [](NativeArticle& a) { a.Source = AssetOf('9', ".glb"); }, true},
    {"Originals", [](NativeArticle& a) { a.Originals = {AssetOf('9', ".glb")}; }, true},
    {"OwnSound", [](NativeArticle& a) { a.Sound = AssetOf('9', ".wav"); }, true},
    {"ModelOutsideThePaint", [](NativeArticle& a) { a.Model->Set("scale", 3.0f); }, true},
    {"SourceProfileOfTheMigration", [](NativeArticle& a) { a.Migration->Set("sourceProfile", "otra"); }, true},
    {"Name", [](NativeArticle& a) { a.Name = "Otra rueda"; }, false},
    {"Price", [](NativeArticle& a) { a.Price = 50; }, false},
    {"CompiledMesh", [](NativeArticle& a) { a.Entry->Set("mesh", AssetOf('9', ".mesh")); }, false},
    {"MigrationSource", [](NativeArticle& a) { a.Migration->Set("sourceId", "otra"); }, false},
};

class ReleaseSamePublished : public ::testing::TestWithParam<SameCase> {};

// Both wheels come from their own CompiledWheel call and start equal, so the row's change is the
// only difference. The comparison is made in both directions because it must not depend on which
// side is local.
TEST_P(ReleaseSamePublished, ComparesThePublicForms)
{
    const NativeArticle published = CompiledWheel();
    NativeArticle local = CompiledWheel();
    GetParam().Change(local);
    EXPECT_EQ(NativeCatalogSync::SamePublished(*local.Json(), *published.Json()), GetParam().Same);
    EXPECT_EQ(NativeCatalogSync::SamePublished(*published.Json(), *local.Json()), GetParam().Same);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReleaseSamePublished, ::testing::ValuesIn(SameCases),
                         [](const ::testing::TestParamInfo<SameCase>& info) { return std::string(info.param.Name); });

// Three unpublished changes pile up without breaking equality; the new description then does,
// which shows that the first answer was not simply true for any pair.
TEST(ReleaseSamePublishedCars, EquipmentReviewAndBodyOfferAreNotPublishedContent)
{
    LocalVehicle published = PublishableCar("local-coupe");
    LocalVehicle local = published;
    local.EquipmentReview = "v2:abc";
    local.DefaultBodyOffer = true;
    local.Version = 7;
    EXPECT_TRUE(NativeCatalogSync::SamePublished(*local.Json(), *published.Json()));
    local.Description = "Otra descripción";
    EXPECT_FALSE(NativeCatalogSync::SamePublished(*local.Json(), *published.Json()));
}

// No manifest gives an empty map, and ids from both lists land in the same one. The ids come out
// in ascending order, articles before the car, whatever list they were in.
TEST(ReleaseDocuments, MapsEveryIdOfBothLists)
{
    EXPECT_TRUE(NativeCatalogSync::Documents(nullptr).empty());
    const JsonPtr manifest = ReleaseSample::Typical().Build(Guid::NewGuid());
    const auto documents = NativeCatalogSync::Documents(manifest.get());
    std::vector<std::string> ids;
    for (const auto& [id, document] : documents) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::string>{"article-canon", "article-disparo", "article-pack", "article-rueda",
                                             "local-coupe"}));
    EXPECT_EQ(JsonWriter::Compact(documents.at("local-coupe").get()),
              JsonWriter::Compact(manifest->Get("vehicles")->At(0)));

    // Puts a copy of the first article among the cars. The id now occurs once in each list, and
    // that must be refused rather than let one entry replace the other.
    manifest->Get("vehicles")->Push(manifest->Get("articles")->At(0)->Clone());
    EXPECT_THROW(NativeCatalogSync::Documents(manifest.get()), InvalidDataError);
}

// Null stays null. Two members are dropped, the rest keep their order, and an empty object such as
// economy is kept.
TEST(ReleasePublicMigration, DropsOnlyTheAuthorsNotes)
{
    EXPECT_EQ(NativeCatalogSync::PublicMigration(nullptr), nullptr);
    JsonPtr migration = JsonNode::Object();
    migration->Set("sourceId", "auto-viejo");
    migration->Set("sourceProfile", JsonNode::Object());
    migration->Set("effectsNeedVisualReview", true);
    migration->Set("economy", JsonNode::Object());
    const JsonPtr form = NativeCatalogSync::PublicMigration(migration.get());
    EXPECT_EQ(JsonWriter::Compact(form.get()), "{\"sourceId\":\"auto-viejo\",\"economy\":{}}");
    // The result is a separate object: the caller's migration still has the member that the public
    // form lost.
    EXPECT_TRUE(migration->Contains("sourceProfile"));
}

} // namespace
} // namespace kitmoor::testing
