/*
 * Checks the paint finish record through its two JSON forms, its validation and its resolution
 * against a body's calibration. The document form goes through Json and Parse, which validates.
 * The legacy form is a set of loose members on a model, written by ApplyToModel and read by
 * FromModel, which leaves the range checks to Validate. Most tests start from one valid custom
 * finish and change single fields, so a failure points at one rule.
 */
#include "shared/catalog/NativePaint.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "tests/catalog_data/CatalogDataPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace kitmoor {
namespace {

// The caller owns the result. Where get() is called on a temporary, the node lives until the end
// of that full expression, long enough for the call that uses it.
JsonPtr Json(const std::string& text) { return JsonReader::Parse(text); }

// Valid as it stands. Its values differ from the legacy defaults, so a field lost on the way shows
// up, and 511 is the highest part index allowed.
NativePaint Custom()
{
    return NativePaint{2, true, {0.5f, 0.25f, 1.0f}, 0.9f, 0.2f, {0, 3, 511}};
}

// Turns the outcome of a call into text, so one comparison covers the type and the message. The
// expected type yields its bare message, another standard exception gets a prefix, and a call that
// returns yields "no failure".
template <typename Error, typename Call> std::string FailureOf(Call call)
{
    try {
        call();
    } catch (const Error& error) {
        return error.what();
    } catch (const std::exception& error) {
        return std::string("other error: ") + error.what();
    }
    return "no failure";
}

TEST(NativePaintTest, NamesTheThreeModes)
{
    EXPECT_EQ(NativePaint::ModeNames[0], "MATERIAL ORIGINAL");
    EXPECT_EQ(NativePaint::ModeNames[1], "ACABADO DEL JUEGO");
    EXPECT_EQ(NativePaint::ModeNames[2], "ACABADO PERSONALIZADO");
}

TEST(NativePaintTest, WritesTheDocumentMembersInOrder)
{
    // Comparing the text fixes both the member order and the number format: 0.9f must appear as
    // 0.9 and not as its longer double value.
    EXPECT_EQ(JsonWriter::Compact(NativePaint::Json(Custom()).get()),
              R"({"mode":2,"inheritColor":true,"tint":[0.5,0.25,1],"metalness":0.9,"roughness":0.2,"protectedParts":[0,3,511]})");
}

TEST(NativePaintTest, DocumentAndLegacyFormsRoundTrip)
{
    const NativePaint paint = Custom();
    EXPECT_EQ(NativePaint::Parse(NativePaint::Json(paint).get()), paint);
    // Through text too, as stored.
    EXPECT_EQ(NativePaint::Parse(Json(JsonWriter::Compact(NativePaint::Json(paint).get())).get()), paint);

    // The same model is used for both finishes. The second has no inherited colour and no
    // protected parts, so anything left from the first would make the comparison fail.
    JsonPtr model = JsonNode::Object();
    NativePaint::ApplyToModel(paint, *model);
    EXPECT_EQ(NativePaint::FromModel(model.get()), paint);
    const NativePaint plain{1, false, {1.0f, 1.0f, 1.0f}, 0.15f, 0.45f, {}};
    NativePaint::ApplyToModel(plain, *model);
    EXPECT_EQ(NativePaint::FromModel(model.get()), plain);
}

TEST(NativePaintTest, ApplyToModelReplacesLegacyMembersAndKeepsTheRest)
{
    // Members already present keep their place and get new values, as red and paintMode do.
    // Missing ones are appended, and unrelated ones stay untouched. The legacy form stores the
    // inherit flag as 1 rather than true.
    JsonPtr model = Json(R"({"mesh":"a.mesh","red":0.1,"paintMode":0,"scale":2})");
    NativePaint::ApplyToModel(Custom(), *model);
    EXPECT_EQ(JsonWriter::Compact(model.get()),
              R"({"mesh":"a.mesh","red":0.5,"paintMode":2,"scale":2,"inheritColor":1,"green":0.25,"blue":1,)"
              R"("metalness":0.9,"roughness":0.2,"paintProtected":[0,3,511]})");
}

TEST(NativePaintTest, ParseOfAnAbsentNodeIsNone)
{
    // An absent document is not an error. It means there is no finish, unlike a present document
    // with missing members.
    EXPECT_EQ(NativePaint::Parse(nullptr), std::nullopt);
}

struct ParseCase {
    const char* Name;
    const char* Json;
    const char* Message; // null: it parses
};

// A tint of the wrong length has its own message, while values out of range share the general one.
// Protected parts must be distinct and lie from 0 to 511.
const ParseCase ParseCases[] = {
    {"valid", R"({"mode":0,"inheritColor":false,"tint":[1,1,1],"metalness":0,"roughness":1,"protectedParts":[511]})", nullptr},
    {"two tint elements", R"({"mode":0,"inheritColor":false,"tint":[1,1],"metalness":0,"roughness":1,"protectedParts":[]})",
     "Color de pintura inválido."},
    {"four tint elements", R"({"mode":0,"inheritColor":false,"tint":[1,1,1,1],"metalness":0,"roughness":1,"protectedParts":[]})",
     "Color de pintura inválido."},
    {"repeated part", R"({"mode":0,"inheritColor":false,"tint":[1,1,1],"metalness":0,"roughness":1,"protectedParts":[3,3]})",
     "Acabado de pintura inválido."},
    {"part 512", R"({"mode":0,"inheritColor":false,"tint":[1,1,1],"metalness":0,"roughness":1,"protectedParts":[512]})",
     "Acabado de pintura inválido."},
    {"negative part", R"({"mode":0,"inheritColor":false,"tint":[1,1,1],"metalness":0,"roughness":1,"protectedParts":[-1]})",
     "Acabado de pintura inválido."},
    {"mode 3", R"({"mode":3,"inheritColor":false,"tint":[1,1,1],"metalness":0,"roughness":1,"protectedParts":[]})",
     "Acabado de pintura inválido."},
    {"metalness above 1", R"({"mode":1,"inheritColor":false,"tint":[1,1,1],"metalness":1.5,"roughness":1,"protectedParts":[]})",
     "Acabado de pintura inválido."},
    {"negative tint", R"({"mode":1,"inheritColor":false,"tint":[1,-0.1,1],"metalness":0,"roughness":1,"protectedParts":[]})",
     "Acabado de pintura inválido."},
    {"tint beyond float range", R"({"mode":1,"inheritColor":false,"tint":[1,1e400,1],"metalness":0,"roughness":1,"protectedParts":[]})",
     "Acabado de pintura inválido."},
};

class NativePaintParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(NativePaintParseTest, AppliesTheRules)
{
    const ParseCase& c = GetParam();
    // Parsed outside FailureOf, so a text the JSON reader rejects fails the test instead of
    // passing as a refusal by the paint code.
    const JsonPtr node = Json(c.Json);
    if (!c.Message) {
        EXPECT_NE(NativePaint::Parse(node.get()), std::nullopt);
        return;
    }
    EXPECT_EQ(FailureOf<InvalidDataError>([&] { NativePaint::Parse(node.get()); }), c.Message);
}

INSTANTIATE_TEST_SUITE_P(Documents, NativePaintParseTest, ::testing::ValuesIn(ParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                             // Test names may hold only letters, digits and underscores, so "part
                             // 512" becomes "part_512".
                             std::string name = info.param.Name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(NativePaintTest, ParseRefusesMissingAndMistypedMembers)
{
    const std::string full = R"({"mode":0,"inheritColor":false,"tint":[1,1,1],"metalness":0,"roughness":1,"protectedParts":[]})";
    for (const char* member : {"mode", "inheritColor", "tint", "metalness", "roughness", "protectedParts"}) {
        // Parsed afresh for each member, so exactly one is missing each time.
        JsonPtr node = Json(full);
        node->Remove(member);
        EXPECT_THROW(NativePaint::Parse(node.get()), InvalidDataError) << member;
    }
    // A member of the wrong type raises InvalidOperationError, where a missing one raises
    // InvalidDataError. A fractional mode or part index counts as a wrong type, and so does an
    // array in place of the whole document.
    for (const char* text : {R"({"mode":0,"inheritColor":1,"tint":[1,1,1],"metalness":0,"roughness":1,"protectedParts":[]})",
                             R"({"mode":0.5,"inheritColor":false,"tint":[1,1,1],"metalness":0,"roughness":1,"protectedParts":[]})",
                             R"({"mode":0,"inheritColor":false,"tint":"white","metalness":0,"roughness":1,"protectedParts":[]})",
                             R"({"mode":0,"inheritColor":false,"tint":[1,"1",1],"metalness":0,"roughness":1,"protectedParts":[]})",
                             R"({"mode":0,"inheritColor":false,"tint":[1,1,1],"metalness":"0","roughness":1,"protectedParts":[]})",
                             R"({"mode":0,"inheritColor":false,"tint":[1,1,1],"metalness":0,"roughness":1,"protectedParts":[1.5]})",
                             R"([1,2,3])"}) {
        const JsonPtr node = Json(text);
        EXPECT_THROW(NativePaint::Parse(node.get()), InvalidOperationError) << text;
    }
}

TEST(NativePaintTest, FromModelWithoutPaintModeHasNoFinish)
{
    // The paintMode member alone decides whether a finish exists. Without it, or with null, the
    // other paint members are ignored.
    EXPECT_EQ(NativePaint::FromModel(Json(R"({"red":0.5,"metalness":0.9})").get()), std::nullopt);
    EXPECT_EQ(NativePaint::FromModel(Json(R"({"paintMode":null,"red":0.5})").get()), std::nullopt);
    EXPECT_EQ(NativePaint::FromModel(nullptr), std::nullopt);
}

TEST(NativePaintTest, FromModelReadsLegacyDefaults)
{
    // Only the mode is given, so the rest shows the defaults: no inherited colour, white tint,
    // metalness 0.15, roughness 0.45 and no protected parts.
    EXPECT_EQ(NativePaint::FromModel(Json(R"({"paintMode":2})").get()),
              (NativePaint{2, false, {1.0f, 1.0f, 1.0f}, 0.15f, 0.45f, {}}));
    EXPECT_EQ(NativePaint::FromModel(Json(R"({"paintMode":1,"inheritColor":1,"red":0.2,"green":0.4,"blue":0.6,)"
                                          R"("metalness":0.7,"roughness":0.1,"paintProtected":[4,2]})").get()),
              (NativePaint{1, true, {0.2f, 0.4f, 0.6f}, 0.7f, 0.1f, {4, 2}}));
}

TEST(NativePaintTest, FromModelDoesNotValidate)
{
    // A red of 3 and a repeated part both pass here, so callers that need a valid finish must call
    // Validate themselves.
    const std::optional<NativePaint> paint = NativePaint::FromModel(Json(R"({"paintMode":2,"red":3,"paintProtected":[7,7]})").get());
    ASSERT_NE(paint, std::nullopt);
    EXPECT_EQ(paint->Tint.X, 3.0f);
    EXPECT_THROW(NativePaint::Validate(*paint), InvalidDataError);
}

TEST(NativePaintTest, FromModelRefusesValuesOutOfTheirSets)
{
    // The mode must be 0, 1 or 2 and the inherit flag 0 or 1. Here a fractional number is invalid
    // data, while the document form treats it as a wrong type.
    for (const char* text : {R"({"paintMode":1.5})", R"({"paintMode":3})", R"({"paintMode":-1})",
                             R"({"paintMode":[1]})", R"({"paintMode":1,"inheritColor":2})", R"({"paintMode":1,"inheritColor":0.5})"})
        EXPECT_EQ(FailureOf<InvalidDataError>([&] { NativePaint::FromModel(Json(text).get()); }), "Perfil de pintura inválido.")
            << text;
    // A string where a number belongs gets a message that names the member.
    EXPECT_EQ(FailureOf<InvalidDataError>([] { NativePaint::FromModel(Json(R"({"paintMode":"1"})").get()); }),
              "Número inválido: paintMode");
    EXPECT_EQ(FailureOf<InvalidDataError>([] { NativePaint::FromModel(Json(R"({"paintMode":1,"red":"1"})").get()); }),
              "Número inválido: red");
    EXPECT_THROW(NativePaint::FromModel(Json(R"({"paintMode":1,"paintProtected":{"a":1}})").get()), InvalidOperationError);
}

TEST(NativePaintTest, ValidateChecksEveryRule)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NO_THROW(NativePaint::Validate(Custom()));
    // Eight copies of a valid finish, each broken in one field below, so every entry tests a rule
    // by itself.
    std::vector<NativePaint> broken(8, Custom());
    broken[0].Mode = -1;
    // NaN compares false with everything, so a check that only asks whether a value is below 0 or
    // above 1 would let it through.
    broken[1].Metalness = nan;
    broken[2].Roughness = -0.01f;
    broken[3].Tint.Z = 1.01f;
    broken[4].Tint.X = nan;
    // The repeated part is not next to its twin, so comparing neighbours would miss it.
    broken[5].ProtectedParts = {1, 2, 1};
    broken[6].ProtectedParts.assign(513, 0);
    // Values run from 0 to 511 and then 0 again. Each is in range, but 513 entries cannot all be
    // distinct.
    for (int i = 0; i < 513; ++i) broken[6].ProtectedParts[static_cast<std::size_t>(i)] = i % 512;
    broken[7].ProtectedParts = {-5};
    for (const NativePaint& paint : broken)
        EXPECT_EQ(FailureOf<InvalidDataError>([&] { NativePaint::Validate(paint); }), "Acabado de pintura inválido.")
            << paint.ToString();

    NativePaint all = Custom();
    all.ProtectedParts.clear();
    // The largest valid list, in descending order, which shows that parts need not be sorted.
    for (int i = 511; i >= 0; --i) all.ProtectedParts.push_back(i);
    EXPECT_NO_THROW(NativePaint::Validate(all)) << "512 distinct parts in any order";
}

TEST(NativePaintTest, ResolveUsesTheGameFinishInModeOne)
{
    BodyCalibration body;
    NativePaint paint = Custom();
    // With inheritance off, the tint comes through unchanged and only metalness and roughness
    // depend on the mode.
    paint.InheritColor = false;
    // Mode 1 replaces the paint's own 0.9 and 0.2 with 0.15 and 0.45 but keeps its tint. Modes 2
    // and 0 use the paint's own values.
    paint.Mode = 1;
    EXPECT_EQ(NativePaint::Resolve(paint, body), (NativePaint::Material{0.15f, 0.45f, {0.5f, 0.25f, 1.0f}}));
    paint.Mode = 2;
    EXPECT_EQ(NativePaint::Resolve(paint, body), (NativePaint::Material{0.9f, 0.2f, {0.5f, 0.25f, 1.0f}}));
    paint.Mode = 0;
    EXPECT_EQ(NativePaint::Resolve(paint, body).Metalness, 0.9f);
}

TEST(NativePaintTest, ResolveInheritsTheBodyColourOnlyWhenItsFinishIsOn)
{
    BodyCalibration body;
    body.Red = 0.5f;
    body.Green = 0.2f;
    body.Blue = 0.8f;
    NativePaint paint = Custom();

    // The body's finish counts as on from 0.5 upwards, so 0.49 still leaves the tint alone.
    body.Finish = 0.49f;
    EXPECT_EQ(NativePaint::Resolve(paint, body).Color, Vector3(0.5f, 0.25f, 1.0f));
    body.Finish = 0.5f;
    // Inheriting multiplies tint and body colour channel by channel, giving about 0.25, 0.05 and
    // 0.8. The expected values are written as products so that they match as floats.
    EXPECT_EQ(NativePaint::Resolve(paint, body).Color, Vector3(0.5f * 0.5f, 0.25f * 0.2f, 1.0f * 0.8f));
    // The finish is still on here, so the paint's own flag is what stops the inheritance.
    paint.InheritColor = false;
    EXPECT_EQ(NativePaint::Resolve(paint, body).Color, Vector3(0.5f, 0.25f, 1.0f));
}

TEST(NativePaintTest, EqualityAndTextFollowTheFields)
{
    NativePaint a = Custom();
    NativePaint b = Custom();
    EXPECT_EQ(a, b);
    b.ProtectedParts = {3, 0, 511};
    EXPECT_NE(a, b) << "protected parts compare in order";
    b = a;
    b.Roughness = 0.21f;
    EXPECT_NE(a, b);
    // Two NaN values count as equal here, unlike with the built-in comparison. The roughness
    // changed above has to be restored first, or it would keep the two apart.
    a.Metalness = b.Metalness = std::numeric_limits<float>::quiet_NaN();
    b.Roughness = a.Roughness;
    EXPECT_EQ(a, b);
    EXPECT_EQ(Custom().ToString(), "NativePaint { Mode = 2, InheritColor = True, Tint = {X:0.5 Y:0.25 Z:1}, Metalness = 0.9, "
                                   "Roughness = 0.2, ProtectedParts = [0, 3, 511] }");
}

} // namespace
} // namespace kitmoor
