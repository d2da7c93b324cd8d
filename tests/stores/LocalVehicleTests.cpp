/*
 * Checks how a LocalVehicle is written as JSON, read back, compared and refused. Most cases start
 * from SampleVehicle: they either set fields and inspect what Json() returns, or pass an edit to
 * ParseEdited, which changes the sample's document and parses it again. Refusals run as a table in
 * which a row pairs an edit with the exact message expected. The tests build their own cars and
 * share no mutable state, so they can run in any order.
 */
#include "tests/stores/StoreSamples.h"

#include "support/Json.h"

#include <gtest/gtest.h>

#include <functional>

namespace kitmoor {
namespace {

using testing::AssetOf;
using testing::MessageOf;
using testing::SampleVehicle;

std::string TextOf(const JsonNode* document) { return JsonWriter::Compact(document); }

// Turns a fresh sample car into a JSON tree, lets the edit change that tree, then parses its text.
// Because the edit works on the tree and not on a string, the text stays well-formed, so a refusal
// comes from the vehicle's own rules and not from JSON syntax. Errors from Parse pass straight to
// the caller.
LocalVehicle ParseEdited(const std::function<void(JsonNode&)>& edit)
{
    JsonPtr document = SampleVehicle().Json();
    edit(*document);
    return LocalVehicle::Parse(TextOf(document.get()));
}

TEST(LocalVehicle, DocumentRoundTripsWithEveryFieldSet)
{
    LocalVehicle vehicle = SampleVehicle();
    vehicle.Thumbnail = AssetOf('c', ".png");
    // Rarity, status, price and acquisition get values other than the ones Parse fills in for
    // missing members (comun, draft, 0, auto). A member lost on the way would therefore break the
    // final comparison instead of hiding behind its default.
    vehicle.Rarity = "epico";
    vehicle.Status = "ready";
    vehicle.Price = 900;
    vehicle.Acquisition = "spyres";
    vehicle.EquipmentReview = "v2:abc";
    vehicle.Originals = std::vector<std::string>{AssetOf('d', ".glb")};
    vehicle.PurchaseModel = "body-options-v1";
    vehicle.DefaultBodyOffer = true;
    vehicle.Version = 4;
    JsonPtr migration = JsonNode::Object();
    migration->Set("starter", false);
    vehicle.Migration = std::move(migration);

    const JsonPtr document = vehicle.Json();
    std::vector<std::string> order;
    for (const JsonMember& member : document->Members()) order.push_back(member.Name);
    // The names are compared as a sequence, so moving a member in the writer fails here even if no
    // value changes. The last two, purchaseModel and defaultBodyOffer, appear because they were
    // set above; a plain sample leaves them out.
    EXPECT_EQ(order, (std::vector<std::string>{"schema", "id", "name", "description", "acquisition", "commerce",
                                               "equipmentReview", "sourceHash", "mesh", "textures", "baseline",
                                               "calibration", "version", "thumbnail", "rarity", "status", "price",
                                               "migration", "originals", "purchaseModel", "defaultBodyOffer"}));
    EXPECT_EQ(LocalVehicle::Parse(JsonWriter::Indented(document.get())), vehicle);
}

// No list and an empty list count as the same state. The sample holds nullopt, but a document
// without the member is read as an empty vector, so a strict comparison would report a car as
// changed merely because it was saved and loaded.
TEST(LocalVehicle, ACarWithoutOriginalsComparesEqualAfterARoundTrip)
{
    const LocalVehicle none = SampleVehicle();
    ASSERT_EQ(none.Originals, std::nullopt);
    LocalVehicle empty = none;
    empty.Originals = std::vector<std::string>{};
    // The cast gives both pointers the same type; without it the braced list mixes const and
    // non-const pointers and its element type can't be deduced.
    for (const LocalVehicle* written : {&none, static_cast<const LocalVehicle*>(&empty)}) {
        const JsonPtr document = written->Json();
        EXPECT_EQ(JsonWriter::Compact(document->Get("originals")), "[]");
        const LocalVehicle read = LocalVehicle::Parse(JsonWriter::Indented(document.get()));
        EXPECT_EQ(read, *written);
        // Writing the car that was just read must give the same text again, so repeated loading
        // and saving doesn't alter the document.
        EXPECT_EQ(JsonWriter::Indented(read.Json().get()), JsonWriter::Indented(document.get()));
    }
    const LocalVehicle absent = ParseEdited([](JsonNode& root) { root.Remove("originals"); });
    EXPECT_EQ(absent, none);
    LocalVehicle some = none;
    some.Originals = std::vector<std::string>{testing::AssetOf('d', ".glb")};
    // Checked from both sides, because the special treatment of nullopt in the comparison has to
    // be symmetric.
    EXPECT_NE(some, none);
    EXPECT_NE(none, some);
}

// Unset members follow different rules: purchaseModel and defaultBodyOffer are omitted, thumbnail
// is written as null and originals as an empty array.
TEST(LocalVehicle, OptionalMembersAreReadAndWrittenAsTheirRulesSay)
{
    const LocalVehicle plain = SampleVehicle();
    const JsonPtr document = plain.Json();
    EXPECT_FALSE(document->Contains("purchaseModel"));
    EXPECT_FALSE(document->Contains("defaultBodyOffer"));
    EXPECT_EQ(JsonWriter::Compact(document->Get("originals")), "[]");
    EXPECT_TRUE(document->Contains("thumbnail"));
    // Get returns nullptr for a member that is present but null, so the Contains check above is
    // what proves that the member was written.
    EXPECT_EQ(document->Get("thumbnail"), nullptr);

    const LocalVehicle read = ParseEdited([](JsonNode& root) {
        root.Remove("originals");
        root.Remove("thumbnail");
        root.Remove("rarity");
        root.Remove("status");
        root.Remove("price");
        root.Remove("acquisition");
        root.Remove("description");
        // An explicit false is accepted when reading but is not written back, as the last check of
        // this test shows.
        root.Set("defaultBodyOffer", false);
    });
    EXPECT_EQ(read.Originals, std::vector<std::string>{});
    EXPECT_EQ(read.Thumbnail, std::nullopt);
    EXPECT_EQ(read.Rarity, "comun");
    EXPECT_EQ(read.Status, "draft");
    EXPECT_EQ(read.Price, 0);
    EXPECT_EQ(read.Acquisition, "auto");
    EXPECT_EQ(read.Description, "");
    EXPECT_FALSE(read.DefaultBodyOffer);
    EXPECT_FALSE(read.Json()->Contains("defaultBodyOffer"));
}

// One refusal case. Name becomes part of the test's name, so it must be unique and made of letters
// and digits. Message is compared whole, so changing an error text means changing the table too.
struct BrokenDocument {
    const char* Name;
    std::function<void(JsonNode&)> Edit;
    const char* Message;
};

class LocalVehicleRefusal : public ::testing::TestWithParam<BrokenDocument> {};

TEST_P(LocalVehicleRefusal, FailsWithItsMessage)
{
    const BrokenDocument& broken = GetParam();
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { ParseEdited(broken.Edit); }), broken.Message);
}

// The numeric rows use values just outside what is accepted: a 65-character name, a price of -1 or
// 1000001, a version of -1. A null purchaseModel is refused although a missing one is fine, since
// the sample itself has none. The calibration must name the same car: "local-other" does not match
// the sample's "local-car_01".
const BrokenDocument BrokenDocuments[] = {
    {"WrongSchema", [](JsonNode& root) { root.Set("schema", "vokra-spyre-local-vehicle@2"); }, "Versión de artículo desconocida."},
    {"NullPurchaseModel", [](JsonNode& root) { root.Set("purchaseModel", nullptr); }, "Modelo de compra de carrocería desconocido."},
    {"OtherPurchaseModel", [](JsonNode& root) { root.Set("purchaseModel", "bundle"); }, "Modelo de compra de carrocería desconocido."},
    {"CalibrationOfAnotherCar", [](JsonNode& root) { root.Get("calibration")->Set("vehicleId", "local-other"); },
     "Datos del artículo inválidos."},
    {"OtherSourceHash", [](JsonNode& root) { root.Set("sourceHash", std::string(64, 'f')); }, "Datos del artículo inválidos."},
    {"NameOf65", [](JsonNode& root) { root.Set("name", std::string(65, 'n')); }, "Datos del artículo inválidos."},
    {"BlankName", [](JsonNode& root) { root.Set("name", " \t"); }, "Datos del artículo inválidos."},
    {"PriceAboveMillion", [](JsonNode& root) { root.Set("price", std::int32_t{1000001}); }, "Datos del artículo inválidos."},
    {"NegativePrice", [](JsonNode& root) { root.Set("price", std::int32_t{-1}); }, "Datos del artículo inválidos."},
    {"NegativeVersion", [](JsonNode& root) { root.Set("version", std::int32_t{-1}); }, "Datos del artículo inválidos."},
    {"UnknownRarity", [](JsonNode& root) { root.Set("rarity", "mitico"); }, "Datos del artículo inválidos."},
    {"MissingVersion", [](JsonNode& root) { root.Remove("version"); }, "Datos del artículo inválidos."},
    {"MissingMesh", [](JsonNode& root) { root.Remove("mesh"); }, "Referencia de archivo inválida."},
    {"TextureOutsideAssets", [](JsonNode& root) { root.Get("textures")->Push("../x.png"); }, "Referencia de archivo inválida."},
    {"UnknownAcquisition", [](JsonNode& root) { root.Set("acquisition", "gift"); }, "Adquisición inválida"},
};

INSTANTIATE_TEST_SUITE_P(Documents, LocalVehicleRefusal, ::testing::ValuesIn(BrokenDocuments),
                         [](const auto& info) { return std::string(info.param.Name); });

// The error type tells the cases apart: a member of the wrong JSON kind raises
// InvalidOperationError, while a missing required member or text that is cut short raises
// InvalidDataError.
TEST(LocalVehicle, WrongJsonKindsAreRefused)
{
    EXPECT_THROW(ParseEdited([](JsonNode& root) { root.Set("name", std::int32_t{5}); }), InvalidOperationError);
    EXPECT_THROW(ParseEdited([](JsonNode& root) { root.Set("defaultBodyOffer", "true"); }), InvalidOperationError);
    EXPECT_THROW(ParseEdited([](JsonNode& root) { root.Set("textures", "x"); }), InvalidOperationError);
    EXPECT_THROW(ParseEdited([](JsonNode& root) { root.Remove("textures"); }), InvalidDataError);
    EXPECT_THROW(ParseEdited([](JsonNode& root) { root.Remove("baseline"); }), InvalidDataError);
    // Parsed directly, because ParseEdited writes its text from a tree and can't produce broken
    // syntax.
    EXPECT_THROW(LocalVehicle::Parse("{\"schema\": "), InvalidDataError);
}

// Builds a box with just an id, a name equal to it and the enabled flag, which is enough for the
// reader to accept it.
JsonPtr LegacyBox(const char* id, bool enabled)
{
    JsonPtr box = JsonNode::Object();
    box->Set("id", id);
    box->Set("name", id);
    box->Set("enabled", enabled);
    return box;
}

TEST(LocalVehicle, LegacyInteriorsFillBodiesThatHaveNone)
{
    const LocalVehicle read = ParseEdited([](JsonNode& root) {
        // The path migration.sourceProfile.body.interiors.boxes is built from the inside out,
        // because each node is moved into its parent once it is complete.
        JsonPtr boxes = JsonNode::Array();
        boxes->Push(LegacyBox("a", true));
        boxes->Push(LegacyBox("b", false));
        boxes->Push(LegacyBox("c", true));
        JsonPtr interiors = JsonNode::Object();
        interiors->Set("boxes", std::move(boxes));
        JsonPtr body = JsonNode::Object();
        body->Set("interiors", std::move(interiors));
        JsonPtr profile = JsonNode::Object();
        profile->Set("body", std::move(body));
        JsonPtr migration = JsonNode::Object();
        migration->Set("sourceProfile", std::move(profile));
        root.Set("migration", std::move(migration));
    });
    // The sample's bodies start without interiors, so finding them here means Parse filled both
    // from the migration. These must be assertions that stop the test, since the lines below
    // dereference both optionals.
    ASSERT_TRUE(read.Baseline.Body && read.Baseline.Body->Interiors);
    ASSERT_TRUE(read.Calibration.Body && read.Calibration.Body->Interiors);
    // The disabled box "b" is kept too, which is why three boxes arrive and not two.
    EXPECT_EQ(read.Baseline.Body->Interiors->Boxes.size(), 3u);
    EXPECT_EQ(read.Calibration.Body->Interiors, read.Baseline.Body->Interiors);
    EXPECT_EQ(read.BakedInteriorVertices(), 72);
    EXPECT_EQ(SampleVehicle().BakedInteriorVertices(), 0);
}

TEST(LocalVehicle, CopiesCompareByValue)
{
    const LocalVehicle vehicle = SampleVehicle();
    LocalVehicle copy = vehicle;
    EXPECT_EQ(copy, vehicle);
    // Changing the copy must make the two unequal and leave the original's price at 0.
    copy.Price = 1;
    EXPECT_NE(copy, vehicle);
    EXPECT_EQ(vehicle.Price, 0);
}

} // namespace
} // namespace kitmoor
