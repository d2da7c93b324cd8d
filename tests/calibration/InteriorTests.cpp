/*
 * Tests the boxes placed inside a car body and the group that holds them with a shared mount
 * matrix. Reading and judging are separate steps: Parse fills gaps with defaults and rejects wrong
 * types, while Validate checks lengths, ranges and repeated ids. The table tests apply one edit to
 * a valid box and compare the error message, where an empty message means that the box is
 * accepted. FromLegacy is checked by building the expected mount by hand from the numbers in an
 * older profile.
 */
#include "shared/catalog/InteriorCalibration.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "support/JsonWriter.h"
#include "tests/calibration/CalibrationSamples.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <regex>
#include <string>
#include <unordered_set>

namespace kitmoor {
namespace {

using testing::InvalidDataMessage;

// Comparisons such as less-than and greater-than are false for NaN, so a range check that only
// looks for values outside the limits would let it pass.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
const std::string BadBox = "Caja interior inválida";
const std::string BadDimensions = "Dimensiones de caja interior inválidas";
const std::string BadGroup = "Demasiadas cajas interiores o IDs repetidos";
const std::string BadMount = "Transformación de interiores inválida";

// Gives the box a known id. Create makes a new one on each call, which would spoil comparisons of
// text and tests of repeated ids.
InteriorBox Box(std::string id)
{
    InteriorBox box = InteriorBox::Create();
    box.Id = std::move(id);
    return box;
}

// Edit is applied to a box fresh from Create, so the message can only be due to that edit.
struct BoxCase {
    const char* Name;
    std::function<void(InteriorBox&)> Edit;
    std::string Message;
};

// Limits are tried on both sides. The name of 80 uses a letter that takes two bytes in UTF-8, so
// 160 bytes still pass: the limit counts characters, not bytes. The row with both a bad colour and
// a zero size expects the box message, because the texts are checked before the dimensions.
const BoxCase BoxCases[] = {
    {"default", [](InteriorBox&) {}, ""},
    {"id of 100", [](InteriorBox& b) { b.Id = std::string(100, 'a'); }, ""},
    {"id of 101", [](InteriorBox& b) { b.Id = std::string(101, 'a'); }, BadBox},
    {"empty id", [](InteriorBox& b) { b.Id = ""; }, BadBox},
    {"name of 80 characters", [](InteriorBox& b) { b.Name = ""; for (int i = 0; i < 80; ++i) b.Name += "ñ"; }, ""},
    {"name of 81", [](InteriorBox& b) { b.Name = std::string(81, 'n'); }, BadBox},
    {"empty name", [](InteriorBox& b) { b.Name = ""; }, BadBox},
    {"upper-case colour", [](InteriorBox& b) { b.Color = "#A0B0C0"; }, ""},
    {"mixed-case colour", [](InteriorBox& b) { b.Color = "#a0B0c0"; }, ""},
    {"colour ending in G", [](InteriorBox& b) { b.Color = "#20212G"; }, BadBox},
    {"colour without #", [](InteriorBox& b) { b.Color = "202126"; }, BadBox},
    {"colour of eight", [](InteriorBox& b) { b.Color = "#2021260"; }, BadBox},
    {"text before numbers", [](InteriorBox& b) { b.Color = "#zzzzzz"; b.Size.X = 0.0f; }, BadBox},
    {"size y of 0.01", [](InteriorBox& b) { b.Size.Y = 0.01f; }, ""},
    {"size y of 0.0099", [](InteriorBox& b) { b.Size.Y = 0.0099f; }, BadDimensions},
    {"size z of 14", [](InteriorBox& b) { b.Size.Z = 14.0f; }, ""},
    {"size x above 10", [](InteriorBox& b) { b.Size.X = 10.01f; }, BadDimensions},
    {"position y of -4", [](InteriorBox& b) { b.Position.Y = -4.0f; }, ""},
    {"position y below -4", [](InteriorBox& b) { b.Position.Y = -4.01f; }, BadDimensions},
    {"position x of -6 and z of 8", [](InteriorBox& b) { b.Position.X = -6.0f; b.Position.Z = 8.0f; }, ""},
    {"position z beyond 8", [](InteriorBox& b) { b.Position.Z = 8.01f; }, BadDimensions},
    {"rotation of 180", [](InteriorBox& b) { b.Rotation = {180.0f, -180.0f, 180.0f}; }, ""},
    {"rotation beyond", [](InteriorBox& b) { b.Rotation.Z = 180.5f; }, BadDimensions},
    {"NaN position", [](InteriorBox& b) { b.Position.X = NaN; }, BadDimensions},
};

TEST(InteriorBox, ValidateTable)
{
    for (const BoxCase& c : BoxCases) {
        InteriorBox box = InteriorBox::Create();
        c.Edit(box);
        EXPECT_EQ(InvalidDataMessage([&] { box.Validate(); }), c.Message) << c.Name;
    }
}

TEST(InteriorBox, CreateGivesDefaultsAndAFreshId)
{
    const InteriorBox a = InteriorBox::Create();
    const InteriorBox b = InteriorBox::Create();
    EXPECT_TRUE(std::regex_match(a.Id, std::regex("[0-9a-f]{32}")));
    // Ids must differ from call to call because a group refuses repeated ones.
    EXPECT_NE(a.Id, b.Id);
    EXPECT_EQ(a.Name, "Caja interior");
    EXPECT_TRUE(a.Enabled);
    EXPECT_EQ(a.Position, Vector3(0.0f, 0.35f, 0.0f));
    EXPECT_EQ(a.Size, Vector3(1.4f, 0.25f, 3.0f));
    EXPECT_EQ(a.Rotation, Vector3());
    EXPECT_EQ(a.Color, "#202126");
}

TEST(InteriorBox, IndexedFields)
{
    const InteriorBox box = InteriorBox::Create();
    // The nine indices run through these vectors in threes: field / 3 picks the vector and field %
    // 3 the axis, so 5 is Size.Z.
    const Vector3* vectors[] = {&box.Position, &box.Size, &box.Rotation};
    for (int field = 0; field < 9; ++field) {
        // 42 is over the limit for some fields, such as the width of 10, so With must store a
        // value without validating it.
        const InteriorBox changed = box.With(field, 42.0f);
        EXPECT_EQ(changed.Value(field), 42.0f);
        // Despite its name this is the vector before the change, which the changed one must differ
        // from.
        const Vector3 expected = *vectors[field / 3];
        const Vector3* moved[] = {&changed.Position, &changed.Size, &changed.Rotation};
        const float component = field % 3 == 0 ? moved[field / 3]->X : field % 3 == 1 ? moved[field / 3]->Y : moved[field / 3]->Z;
        EXPECT_EQ(component, 42.0f) << field;
        EXPECT_NE(*moved[field / 3], expected) << field;
    }
    // The first index outside the range at either end.
    for (const int field : {-1, 9}) {
        EXPECT_THROW(box.Value(field), InvalidArgumentError);
        EXPECT_THROW(box.With(field, 0.0f), InvalidArgumentError);
    }
}

TEST(InteriorBox, TintReadsEitherCase)
{
    InteriorBox box = InteriorBox::Create();
    box.Color = "#A0B0C0";
    const Color upper = box.Tint();
    box.Color = "#a0b0c0";
    EXPECT_EQ(box.Tint(), upper);
    // The hex pairs A0, B0 and C0 are 160, 176 and 192; the text has no alpha, so it comes out as
    // 255.
    EXPECT_EQ(upper, Color(160, 176, 192, 255));
    // The box is not validated here, so Tint itself has to detect the bad digit.
    box.Color = "#20212G";
    EXPECT_THROW(box.Tint(), InvalidDataError);
}

TEST(InteriorBox, TransformPlacesTheUnitCube)
{
    InteriorBox box = InteriorBox::Create();
    box.Position = {1.0f, 2.0f, 3.0f};
    box.Size = {2.0f, 4.0f, 6.0f};
    box.Rotation = {0.0f, 90.0f, 0.0f};
    // Size turns the corner into (1, 2, 3), the quarter turn about Y makes that (3, 2, -1), and
    // the position moves it to (4, 4, 2).
    const Vector3 corner = Vector3::Transform({0.5f, 0.5f, 0.5f}, box.Transform());
    // A tolerance is needed because the cosine of 90 degrees is not exactly zero in floats.
    EXPECT_NEAR(corner.X, 1.0f + 3.0f, 1e-5f);
    EXPECT_NEAR(corner.Y, 2.0f + 2.0f, 1e-5f);
    EXPECT_NEAR(corner.Z, 3.0f - 1.0f, 1e-5f);
}

TEST(InteriorBox, ParseFallsBackToCreate)
{
    const JsonPtr empty = JsonReader::Parse("{}");
    // Parsing the same empty object twice must give two ids, so the default id is made on each
    // call.
    const InteriorBox a = InteriorBox::Parse(empty.get());
    const InteriorBox b = InteriorBox::Parse(empty.get());
    EXPECT_NE(a.Id, b.Id);
    EXPECT_EQ(a.Id.size(), 32u);
    InteriorBox expected = InteriorBox::Create();
    // Takes over the generated id so that the remaining defaults can be compared in one go.
    expected.Id = a.Id;
    EXPECT_EQ(a, expected);

    // Null counts as absent, and defaults apply to each component: a size with only y becomes
    // (1.4, 2, 3).
    const JsonPtr partial = JsonReader::Parse(R"({"id":"x","name":null,"enabled":false,"size":{"y":2},"position":null})");
    const InteriorBox read = InteriorBox::Parse(partial.get());
    EXPECT_EQ(read.Id, "x");
    EXPECT_EQ(read.Name, "Caja interior");
    EXPECT_FALSE(read.Enabled);
    EXPECT_EQ(read.Size, Vector3(1.4f, 2.0f, 3.0f));
    EXPECT_EQ(read.Position, Vector3(0.0f, 0.35f, 0.0f));

    // Text is not converted to a number, and the message names the innermost member, y, without
    // its parent.
    const JsonPtr text = JsonReader::Parse(R"({"rotationDegrees":{"y":"3"}})");
    EXPECT_EQ(InvalidDataMessage([&] { InteriorBox::Parse(text.get()); }), "Número inválido: y");
    // A member of the wrong type is an error; defaults are only for absent or null members.
    for (const char* bad : {R"({"id":5})", R"({"enabled":"true"})", R"({"size":[1,2,3]})"}) {
        const JsonPtr node = JsonReader::Parse(bad);
        EXPECT_THROW(InteriorBox::Parse(node.get()), InvalidDataError) << bad;
    }
}

TEST(InteriorCalibration, GroupValidation)
{
    InteriorCalibration group = InteriorCalibration::Empty();
    // Sixteen boxes are the most a group may hold. The seventeenth gets the same message as a
    // repeated id.
    for (int i = 0; i < 16; ++i) group.Boxes.push_back(Box("box" + std::to_string(i)));
    EXPECT_EQ(InvalidDataMessage([&] { group.Validate(); }), "");
    group.Boxes.push_back(Box("box16"));
    EXPECT_EQ(InvalidDataMessage([&] { group.Validate(); }), BadGroup);

    InteriorCalibration pair = InteriorCalibration::Empty();
    // Ids are compared with case, so these two may stand together; only the second "Seat" is a
    // repeat.
    pair.Boxes = {Box("Seat"), Box("seat")};
    EXPECT_EQ(InvalidDataMessage([&] { pair.Validate(); }), "");
    pair.Boxes.push_back(Box("Seat"));
    EXPECT_EQ(InvalidDataMessage([&] { pair.Validate(); }), BadGroup);

    InteriorCalibration boxes = InteriorCalibration::Empty();
    // Field 4 is Size.Y, and zero is under the minimum of 0.01. With the NaN set below, a box and
    // the mount are both bad, and the message shows which is looked at first.
    boxes.Boxes = {Box("a"), Box("b").With(4, 0.0f)};
    boxes.Mount.M11 = NaN;
    EXPECT_EQ(InvalidDataMessage([&] { boxes.Validate(); }), BadDimensions); // boxes before the mount
}

TEST(InteriorCalibration, MountLimits)
{
    // Both ends of the range are included, and values that are not finite get the same message as
    // those too large.
    const std::pair<float, std::string> cases[] = {{100.0f, ""}, {-100.0f, ""}, {100.5f, BadMount}, {-100.5f, BadMount},
                                                   {NaN, BadMount}, {std::numeric_limits<float>::infinity(), BadMount}};
    for (const auto& [value, message] : cases) {
        InteriorCalibration group = InteriorCalibration::Empty();
        group.Mount.M42 = value;
        EXPECT_EQ(InvalidDataMessage([&] { group.Validate(); }), message) << value;
    }
}

TEST(InteriorCalibration, ParseIsLenientAboutItsShape)
{
    const InteriorCalibration empty = InteriorCalibration::Parse(JsonReader::Parse("{}").get());
    EXPECT_EQ(empty, InteriorCalibration::Empty());
    EXPECT_TRUE(empty.Enabled);
    EXPECT_EQ(InteriorCalibration::Parse(nullptr), InteriorCalibration::Empty());

    // A container of the wrong shape is ignored, not refused: boxes is not an array and mount has
    // three numbers instead of sixteen, so both keep their defaults while enabled is still read.
    const InteriorCalibration odd =
        InteriorCalibration::Parse(JsonReader::Parse(R"({"boxes":{"id":"x"},"mount":[1,2,3],"enabled":false})").get());
    EXPECT_TRUE(odd.Boxes.empty());
    EXPECT_EQ(odd.Mount, Matrix::Identity);
    EXPECT_FALSE(odd.Enabled);

    const InteriorCalibration mounted = InteriorCalibration::Parse(
        JsonReader::Parse(R"({"mount":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16],"boxes":[{"id":"a"},{"id":"b"}]})").get());
    EXPECT_EQ(mounted.Mount, Matrix(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16));
    ASSERT_EQ(mounted.Boxes.size(), 2u);
    EXPECT_EQ(mounted.Boxes[1].Id, "b");

    // The leniency ends inside the arrays. A null among the boxes or a text among sixteen mount
    // values is an error.
    for (const char* bad : {R"({"boxes":[null]})", R"({"mount":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,"16"]})"}) {
        EXPECT_THROW(InteriorCalibration::Parse(JsonReader::Parse(bad).get()), InvalidDataError) << bad;
    }
}

TEST(InteriorCalibration, JsonRoundTrip)
{
    InteriorCalibration group = InteriorCalibration::Empty();
    group.Enabled = false;
    group.Boxes = {Box("a").With(0, 1.5f).With(7, -33.3f), Box("b")};
    group.Boxes[1].Color = "#FFee00";
    // Turning about X leaves the first row at 1, 0, 0, 0, which the search in the text below
    // relies on; it also shows that whole numbers are written without a decimal point.
    group.Mount = Matrix::CreateRotationX(0.7f) * Matrix::CreateTranslation(0.1f, 0.2f, 0.3f);
    const std::string text = JsonWriter::Compact(group.Json().get());
    EXPECT_EQ(InteriorCalibration::Parse(JsonReader::Parse(text).get()), group);
    EXPECT_NE(text.find(R"("mount":[1,0,0,0,)"), std::string::npos) << text;
}

TEST(InteriorCalibration, EqualityFollowsBoxOrder)
{
    InteriorCalibration a = InteriorCalibration::Empty();
    a.Boxes = {Box("a"), Box("b")};
    InteriorCalibration b = a;
    EXPECT_EQ(a, b);
    // Equal groups need equal hashes, or lookups in unordered containers would miss them.
    EXPECT_EQ(std::hash<InteriorCalibration>()(a), std::hash<InteriorCalibration>()(b));
    std::swap(b.Boxes[0], b.Boxes[1]);
    EXPECT_NE(a, b);
    b = a;
    b.Mount.M43 = 0.5f;
    EXPECT_NE(a, b);
    b = a;
    // Equality treats NaN as equal to NaN, unlike the float operator; otherwise a group would
    // differ from its own copy. The hash has to agree with that.
    b.Boxes[0].Position.X = NaN;
    InteriorCalibration c = b;
    EXPECT_EQ(b, c);
    EXPECT_EQ(std::hash<InteriorCalibration>()(b), std::hash<InteriorCalibration>()(c));
}

TEST(InteriorCalibration, TextForm)
{
    // Holds the locale at C while numbers are printed, since the expected texts use a decimal
    // point.
    testing::ScopedEnvironment culture("LC_ALL", "C");
    InteriorCalibration group = InteriorCalibration::Empty();
    EXPECT_EQ(group.ToString(), "InteriorCalibration { Enabled = True, Boxes = [], Mount = " + Matrix::Identity.ToString() + " }");
    InteriorBox box = Box("a");
    EXPECT_EQ(box.ToString(), "InteriorBox { Id = a, Name = Caja interior, Enabled = True, Position = {X:0 Y:0.35 Z:0}, "
                              "Size = {X:1.4 Y:0.25 Z:3}, Rotation = {X:0 Y:0 Z:0}, Color = #202126 }");
    // The same box twice would not pass Validate, but the text form has to show any content.
    group.Boxes = {box, box};
    EXPECT_EQ(group.ToString(), "InteriorCalibration { Enabled = True, Boxes = [ " + box.ToString() + ", " + box.ToString() +
                                    " ], Mount = " + Matrix::Identity.ToString() + " }");
}

// Multiplies in double and rounds to float once. The expected mount is compared exactly, so an
// angle off by one bit would fail the test.
float Radians(float degrees) { return static_cast<float>(static_cast<double>(degrees) * 0.017453292519943295); }

TEST(InteriorCalibration, FromLegacy)
{
    // A profile yields a calibration only when body.interiors.boxes is an array with at least one
    // box. An empty array, an object in its place or a missing level gives none.
    const char* none[] = {
        R"({})",
        R"({"body":{"scale":2}})",
        R"({"body":{"interiors":{"enabled":true}}})",
        R"({"body":{"interiors":{"boxes":[]}}})",
        R"({"body":{"interiors":{"boxes":{"id":"a"}}}})",
    };
    for (const char* profile : none) EXPECT_FALSE(InteriorCalibration::FromLegacy(JsonReader::Parse(profile).get())) << profile;
    EXPECT_FALSE(InteriorCalibration::FromLegacy(nullptr));

    const auto plain = InteriorCalibration::FromLegacy(JsonReader::Parse(R"({"body":{"interiors":{"boxes":[{"id":"a"}]}}})").get());
    ASSERT_TRUE(plain);
    // Without game and body values the mount is a plain scale: body scale 1, visual scale 0.56 and
    // the factor 0.46 give about 0.2576.
    EXPECT_EQ(plain->Mount, Matrix::CreateScale(0.56f * 0.46f));
    EXPECT_TRUE(plain->Enabled);
    ASSERT_EQ(plain->Boxes.size(), 1u);
    EXPECT_EQ(plain->Boxes[0].Id, "a");

    const auto placed = InteriorCalibration::FromLegacy(JsonReader::Parse(R"({
        "game": {"visualScale": 0.8},
        "body": {"scale": 1.5, "offset": {"x": 1, "y": -0.5, "z": 2}, "rotationDegrees": {"x": 10, "y": -20, "z": 30},
                 "interiors": {"enabled": false, "boxes": [{"id": "a"}, {"id": "b", "size": {"x": 0.5}}]}}
    })").get());
    ASSERT_TRUE(placed);
    // The visual scale replaces 0.56 and the factor 0.46 stays, so k is about 0.368. It multiplies
    // both the body scale, giving about 0.552, and each component of the offset.
    const float k = 0.8f * 0.46f;
    // The leftmost matrix acts first: scale, then the turns about Z, Y and X, then the offset. The
    // factors must stay in this order, because another order of turns gives a different mount.
    const Matrix expected = Matrix::CreateScale(1.5f * k) * Matrix::CreateRotationZ(Radians(30.0f)) *
                            Matrix::CreateRotationY(Radians(-20.0f)) * Matrix::CreateRotationX(Radians(10.0f)) *
                            Matrix::CreateTranslation(1.0f * k, -0.5f * k, 2.0f * k);
    EXPECT_EQ(placed->Mount, expected);
    EXPECT_FALSE(placed->Enabled);
    ASSERT_EQ(placed->Boxes.size(), 2u);
    EXPECT_EQ(placed->Boxes[1].Size.X, 0.5f);
}

} // namespace
} // namespace kitmoor
