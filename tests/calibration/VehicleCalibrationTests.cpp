/*
 * Tests VehicleCalibration together with its body, rig and axle records: changing fields by index,
 * validating, and reading and writing the JSON document. One numbering from 0 to 33 runs through
 * collider, rig and body, and Change, Value, Range and Labels share it; Set repeats it by hand so
 * that a slip in the shared one shows up. Versions 1 to 4 of the document are read and all are
 * written as version 4. Parse validates what it has read, so malformed text and values out of
 * range both surface as InvalidDataError.
 */
#include "shared/catalog/VehicleCalibration.h"
#include "support/Errors.h"
#include "support/JsonWriter.h"
#include "tests/calibration/CalibrationSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace kitmoor {
namespace {

using testing::InvalidDataMessage;
using testing::SampleCalibration;
using testing::SampleHash;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinity = std::numeric_limits<float>::infinity();

// Writes one field straight into the record, independently of Change.
void Set(VehicleCalibration& c, int field, float value)
{
    // Fields 0 to 6 are size, centre and radius. After them come the front axle at 7 to 11, the
    // rear axle at 12 to 16, the weapon at 17 to 19, nitro at 20 to 22 and the body at 23 to 33.
    float* size[] = {&c.Size.X, &c.Size.Y, &c.Size.Z, &c.Center.X, &c.Center.Y, &c.Center.Z, &c.Radius};
    if (field < 7) {
        *size[field] = value;
    } else if (field < 12) {
        // Needs a record that has a rig. With returns a changed copy, so the result has to be
        // assigned back.
        c.Rig->Front = c.Rig->Front.With(field - 7, value);
    } else if (field < 17) {
        c.Rig->Rear = c.Rig->Rear.With(field - 12, value);
    } else if (field < 23) {
        // Both points start a multiple of three after 17, so one remainder serves for either:
        // field 21 is in Nitro, and (21 - 17) % 3 = 1 picks Y.
        Vector3& point = field < 20 ? c.Rig->Weapon : c.Rig->Nitro;
        float* axis[] = {&point.X, &point.Y, &point.Z};
        *axis[(field - 17) % 3] = value;
    } else {
        // Starts from the default body when there is none, as Change does.
        c.Body = c.Body.value_or(BodyCalibration{}).With(field - 23, value);
    }
}

// Start is written with Set, and Delta is then added through Change.
struct ChangeCase {
    int Field;
    float Start;
    float Delta;
    float Expected;
};

// 0.0625 and 0.1875 are exact in binary, so they are true ties at 62.5 and 187.5 thousandths,
// which become 62 and 188. The clamping rows overshoot a limit and expect the limit itself, such
// as 4.9 + 1 giving 5. Others cover each part of the record, from the collider to the last colour.
const ChangeCase ChangeCases[] = {
    {0, 1.0f, 0.0004f, 1.0f},        // below half a thousandth: no change
    {0, 1.0f, 0.0006f, 1.001f},
    {3, 0.0f, 0.0625f, 0.062f},      // an exact tie goes to the even thousandth
    {3, 0.0f, 0.1875f, 0.188f},
    {3, 0.0f, -0.0625f, -0.062f},
    {0, 4.9f, 1.0f, 5.0f},           // clamped to the maximum
    {6, 0.9f, -1.0f, 0.05f},         // and to the minimum
    {7, -0.5f, 1.0f, -0.01f},        // a front axle never reaches positive Z
    {12, 1.25f, -10.0f, 0.01f},      // nor a rear axle negative Z
    {10, 0.38f, 0.02f, 0.4f},
    {16, 0.32f, 2.0f, 1.2f},
    {19, 0.0f, -4.0004f, -4.0f},
    {22, 0.0f, 4.0006f, 4.0f},
    {25, 170.0f, 20.0f, 180.0f},
    {27, -170.0f, -20.0f, -180.0f},
    {28, 0.4f, 0.2f, 0.6f},
    {33, 1.0f, 0.5f, 1.0f},
};

TEST(VehicleCalibrationChange, QuantisesToThousandthsAndClamps)
{
    for (const ChangeCase& c : ChangeCases) {
        VehicleCalibration start = SampleCalibration();
        Set(start, c.Field, c.Start);
        const VehicleCalibration changed = start.Change(c.Field, c.Delta);
        // Compared without tolerance: 0.38 plus 0.02 must give the very float that the literal 0.4
        // stands for, with no rounding residue left.
        EXPECT_EQ(changed.Value(c.Field), c.Expected) << "field " << c.Field << " delta " << c.Delta;
        // Only that field moves.
        for (int other = 0; other < VehicleCalibration::FieldCount; ++other)
            if (other != c.Field) {
                // Body fields can be compared even when a record has no body, because Value then
                // reads the defaults.
                EXPECT_EQ(changed.Value(other), start.Value(other)) << c.Field << " moved " << other;
            }
        // Identity and reference have no field index, so Change must carry them over untouched.
        EXPECT_EQ(changed.VehicleId, start.VehicleId);
        EXPECT_EQ(changed.SourceHash, start.SourceHash);
        EXPECT_EQ(changed.Reference, start.Reference);
    }
}

TEST(VehicleCalibrationChange, BadFieldOrDeltaIsAnInvalidArgument)
{
    const VehicleCalibration sample = SampleCalibration();
    // The nearest indices outside 0 to 33.
    for (const int field : {-1, 34}) {
        EXPECT_THROW(sample.Change(field, 0.0f), InvalidArgumentError) << field;
        EXPECT_THROW(sample.Value(field), InvalidArgumentError) << field;
        EXPECT_THROW(VehicleCalibration::Range(field), InvalidArgumentError) << field;
    }
    // Refused before any clamping, which could otherwise turn an infinite delta into a plausible
    // value at the limit.
    for (const float delta : {NaN, Infinity, -Infinity}) EXPECT_THROW(sample.Change(0, delta), InvalidArgumentError);
}

TEST(VehicleCalibrationChange, WorksOnTheDefaultBodyWhenThereIsNone)
{
    const VehicleCalibration sample = SampleCalibration();
    ASSERT_FALSE(sample.Body);
    // Reading works without a body: these are the default scale, metalness and roughness.
    EXPECT_EQ(sample.Value(23), 1.0f);
    EXPECT_EQ(sample.Value(29), 0.15f);
    EXPECT_EQ(sample.Value(30), 0.45f);
    // Changing one body field creates the whole body from defaults and then adds the delta, so the
    // scale is 1 + 0.5.
    const VehicleCalibration scaled = sample.Change(23, 0.5f);
    BodyCalibration expected;
    expected.Scale = 1.5f;
    // Comparing the optional with a plain body also requires that the body is present.
    EXPECT_EQ(scaled.Body, expected);
}

TEST(VehicleCalibrationChange, MetalnessAndRoughnessLeaveTheGameFinish)
{
    VehicleCalibration sample = SampleCalibration();
    sample.Body = BodyCalibration{};
    sample.Body->GameFinish = true;
    // GameFinish is cleared by a change to metalness (29) or roughness (30), while the fields
    // tried on the next line leave it set.
    for (const int field : {29, 30}) EXPECT_FALSE(sample.Change(field, 0.1f).Body->GameFinish) << field;
    for (const int field : {23, 28, 31, 33}) EXPECT_TRUE(sample.Change(field, 0.1f).Body->GameFinish) << field;
}

TEST(VehicleCalibrationChange, RigFieldsNeedARig)
{
    VehicleCalibration bare = SampleCalibration();
    bare.Rig.reset();
    // One field each from the front axle, the rear axle and nitro. A rig has no default to fall
    // back on as the body has; the index itself is good, hence InvalidOperationError and not
    // InvalidArgumentError.
    for (const int field : {7, 16, 22}) {
        EXPECT_THROW(bare.Value(field), InvalidOperationError);
        EXPECT_THROW(bare.Change(field, 0.1f), InvalidOperationError);
    }
    // A missing rig must not get in the way of body fields; 24 is the height, which starts at 0.
    EXPECT_EQ(bare.Change(24, 0.25f).Value(24), 0.25f);
}

TEST(VehicleCalibrationFields, LabelsAndRangesAtTheEnds)
{
    EXPECT_EQ(VehicleCalibration::Labels.size(), 34u);
    EXPECT_EQ(VehicleCalibration::Labels[0], "ANCHO X");
    // Both axles use the same five labels, so a range message that names one does not tell which
    // axle is meant.
    EXPECT_EQ(VehicleCalibration::Labels[7], VehicleCalibration::Labels[12]);
    EXPECT_EQ(VehicleCalibration::Labels[26], "INCLINACIÓN X");
    EXPECT_EQ(VehicleCalibration::Labels[33], "PINTURA B");
    // The Z ranges of the axles mirror each other and leave out zero, which keeps the front axle
    // at negative Z and the rear at positive Z.
    EXPECT_EQ(VehicleCalibration::Range(7), std::make_pair(-4.0f, -0.01f));
    EXPECT_EQ(VehicleCalibration::Range(12), std::make_pair(0.01f, 4.0f));
    EXPECT_EQ(VehicleCalibration::Range(23), std::make_pair(0.1f, 3.0f));
}

// Edit is applied to a fresh valid sample, so the message can only be due to that edit.
struct ValidateCase {
    const char* Name;
    std::function<void(VehicleCalibration&)> Edit;
    std::string Message; // empty: valid
};

// One message covers id, release and hash, so the rows show only that the identity was refused,
// not which part of it.
const std::string Identity = "Identidad de auto invalida";

// Limits are tried on both sides: ids hold 1 to 80 ASCII characters, and a hash needs 64 hex
// digits in either case. Two rows fix the order of checks. With a bad release and a bad radius the
// identity is reported, and with Size.Z and Size.Y both too large the message names Y, the lower
// index, although Z was set first.
const ValidateCase ValidateCases[] = {
    {"sample", [](VehicleCalibration&) {}, ""},
    {"empty id", [](VehicleCalibration& c) { c.VehicleId = ""; }, Identity},
    {"id of 80", [](VehicleCalibration& c) { c.VehicleId = std::string(80, 'a'); }, ""},
    {"id of 81", [](VehicleCalibration& c) { c.VehicleId = std::string(81, 'a'); }, Identity},
    {"id with a space", [](VehicleCalibration& c) { c.VehicleId = "a b"; }, Identity},
    {"id with a dot", [](VehicleCalibration& c) { c.VehicleId = "../a"; }, Identity},
    {"id outside ASCII", [](VehicleCalibration& c) { c.VehicleId = "coché"; }, Identity},
    {"release 0", [](VehicleCalibration& c) { c.SourceRelease = 0; }, Identity},
    {"release 1", [](VehicleCalibration& c) { c.SourceRelease = 1; }, ""},
    {"upper-case hash", [](VehicleCalibration& c) { c.SourceHash = std::string(64, 'F'); }, ""},
    {"hash of 63", [](VehicleCalibration& c) { c.SourceHash = SampleHash.substr(1); }, Identity},
    {"hash with g", [](VehicleCalibration& c) { c.SourceHash[10] = 'g'; }, Identity},
    {"identity before ranges", [](VehicleCalibration& c) { c.SourceRelease = -1; c.Radius = NaN; }, Identity},
    {"size at its minimum", [](VehicleCalibration& c) { c.Size.X = 0.05f; }, ""},
    {"size below", [](VehicleCalibration& c) { c.Size.X = 0.0499f; }, "Valor fuera de rango: ANCHO X"},
    {"centre beyond", [](VehicleCalibration& c) { c.Center.Z = 5.001f; }, "Valor fuera de rango: CENTRO Z"},
    {"radius NaN", [](VehicleCalibration& c) { c.Radius = NaN; }, "Valor fuera de rango: RADIO CONTACTOS"},
    {"front Z at its maximum", [](VehicleCalibration& c) { c.Rig->Front.Z = -0.01f; }, ""},
    {"rear Z of 0", [](VehicleCalibration& c) { c.Rig->Rear.Z = 0.0f; }, "Valor fuera de rango: POSICIÓN Z"},
    {"nitro infinite", [](VehicleCalibration& c) { c.Rig->Nitro.Y = Infinity; }, "Valor fuera de rango: NITRO Y"},
    {"no rig skips its fields", [](VehicleCalibration& c) { c.Rig.reset(); }, ""},
    {"first bad field wins", [](VehicleCalibration& c) { c.Size.Z = 9.0f; c.Size.Y = 9.0f; }, "Valor fuera de rango: ALTO Y"},
    {"pitch of 180", [](VehicleCalibration& c) { c.Body = BodyCalibration{}; c.Body->Pitch = 180.0f; }, ""},
    {"pitch of 180.001", [](VehicleCalibration& c) { c.Body = BodyCalibration{}; c.Body->Pitch = 180.001f; },
     "Valor fuera de rango: INCLINACIÓN X"},
    {"roughness above 1", [](VehicleCalibration& c) { c.Body = BodyCalibration{}; c.Body->Roughness = 1.001f; },
     "Valor fuera de rango: RUGOSIDAD"},
    {"bad interiors", [](VehicleCalibration& c) {
         c.Body = BodyCalibration{};
         c.Body->Interiors = InteriorCalibration::Empty();
         // The default body passes its own ranges, so this message can only come from validating
         // the interiors; mount values end at 100.
         c.Body->Interiors->Mount.M44 = 101.0f;
     }, "Transformación de interiores inválida"},
};

TEST(VehicleCalibrationValidate, Table)
{
    for (const ValidateCase& c : ValidateCases) {
        VehicleCalibration calibration = SampleCalibration();
        c.Edit(calibration);
        EXPECT_EQ(InvalidDataMessage([&] { calibration.Validate(); }), c.Message) << c.Name;
    }
}

// Version 4 with every member, out of order and with numbers in other spellings.
const char* FullDocument = R"({
  "rig": {
    "nitro": [0, 0.5, 2.1],
    "weapon": [0, 1.1, -0.40],
    "rear": {"width": 0.32, "radius": 0.4, "track": 1.62, "height": 0.35, "z": 1.25},
    "front": {"z": -1.3, "height": 3.5e-1, "track": 1.6, "radius": 0.38, "width": 0.3}
  },
  "collider": {"radius": 0.9, "center": [0, 0.6, 0], "size": [1.8, 1.2, 4.20]},
  "body": {
    "scale": 1.250, "height": 0.1, "yaw": 90, "pitch": -2.5, "roll": 0,
    "finish": 1, "metalness": 0.6, "roughness": 0.2, "red": 0.9, "green": 0.1, "blue": 0.05,
    "gameFinish": true,
    "interiors": {
      "mount": [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0.2, 0, 1],
      "boxes": [{"color": "#A0B0C0", "rotationDegrees": {"y": 15}, "size": {"x": 0.5, "y": 0.6, "z": 0.5},
                 "position": {"y": 0.5, "z": -0.25}, "enabled": true, "name": "Asiento", "id": "seat"}],
      "enabled": false
    }
  },
  "reference": {"engine": "g1", "vehicle": "vokra-test_01", "wheel": "w1", "cannon": "c1", "tombstone": "t1",
                "projectile": "p1", "nitro": "n1", "explosion": "e1"},
  "sourceHash": "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
  "sourceRelease": 7,
  "vehicleId": "vokra-test_01",
  "schema": "vokra-spyre-vehicle-calibration@4"
})";

// This and the next three constants are pieces of the expected version 4 text, in the order in
// which members are written. Each but the last ends with a comma, so they can be joined directly.
const char* Head = R"({"schema":"vokra-spyre-vehicle-calibration@4","vehicleId":"vokra-test_01","sourceRelease":7,)"
                   R"("sourceHash":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",)";
// What is written for a default body. GameFinish is left out when false, and so are absent
// interiors.
const char* DefaultBody = R"("body":{"scale":1,"height":0,"yaw":0,"pitch":0,"roll":0,"finish":0,"metalness":0.15,)"
                          R"("roughness":0.45,"red":1,"green":1,"blue":1},)";
const char* Collider = R"("collider":{"size":[1.8,1.2,4.2],"center":[0,0.6,0],"radius":0.9},)";
// Ends with an extra brace that closes the whole document, so it has to come last.
const char* Rig = R"("rig":{"front":{"z":-1.3,"height":0.35,"track":1.6,"radius":0.38,"width":0.3},)"
                  R"("rear":{"z":1.25,"height":0.35,"track":1.62,"radius":0.4,"width":0.32},)"
                  R"("weapon":[0,1.1,-0.4],"nitro":[0,0.5,2.1]}})";

// Document is the text to read and Written the exact compact text expected back. Version only
// labels a failure.
struct GoldenCase {
    const char* Version;
    std::string Document;
    std::string Written;
};

// Pieces for the input documents. This one ends with a comma, but the collider and rig pieces do
// not, so whoever joins them adds the separators.
const std::string IdentityMembers = R"("vehicleId":"vokra-test_01","sourceRelease":7,"sourceHash":")" + SampleHash + "\",";
const std::string ColliderMembers = R"("collider":{"size":[1.8,1.2,4.2],"center":[0,0.6,0],"radius":0.9})";
const std::string RigMember = R"("rig":{"front":{"z":-1.3,"height":0.35,"track":1.6,"radius":0.38,"width":0.3},)"
                              R"("rear":{"z":1.25,"height":0.35,"track":1.62,"radius":0.4,"width":0.32},)"
                              R"("weapon":[0,1.1,-0.4],"nitro":[0,0.5,2.1]})";

// One row for each version. Missing parts show up in the output: a document without a body gets
// the default one, while a missing rig or reference is written as null.
// OlderVersionsLackWhatIsOptional uses the first two rows by index, so they must stay in place.
const GoldenCase GoldenCases[] = {
    {"@1 with a rig only",
     "{\"schema\":\"vokra-spyre-vehicle-calibration@1\"," + IdentityMembers + ColliderMembers + "," + RigMember + "}",
     std::string(Head) + R"("reference":null,)" + DefaultBody + Collider + Rig},
    {"@2 with neither rig, body nor reference",
     "{\"schema\":\"vokra-spyre-vehicle-calibration@2\"," + IdentityMembers + ColliderMembers + "}",
     std::string(Head) + R"("reference":null,)" + DefaultBody + Collider + R"("rig":null})"},
    {"@3 with the five required body members and JSON nulls",
     "{\"schema\":\"vokra-spyre-vehicle-calibration@3\"," + IdentityMembers + ColliderMembers + "," + RigMember +
         R"(,"reference":null,"body":{"scale":2,"height":-0.5,"yaw":-90,"pitch":0,"roll":1.5,"gameFinish":null,"interiors":null}})",
     std::string(Head) +
         R"("reference":null,"body":{"scale":2,"height":-0.5,"yaw":-90,"pitch":0,"roll":1.5,"finish":0,"metalness":0.15,)"
         R"("roughness":0.45,"red":1,"green":1,"blue":1},)" +
         Collider + Rig},
    {"@4 with every member", FullDocument,
     std::string(Head) +
         R"("reference":{"vehicle":"vokra-test_01","wheel":"w1","cannon":"c1","tombstone":"t1","projectile":"p1",)"
         R"("nitro":"n1","explosion":"e1","engine":"g1"},)"
         R"("body":{"scale":1.25,"height":0.1,"yaw":90,"pitch":-2.5,"roll":0,"finish":1,"metalness":0.6,"roughness":0.2,)"
         R"("red":0.9,"green":0.1,"blue":0.05,"gameFinish":true,"interiors":{"enabled":false,"boxes":[{"id":"seat",)"
         R"("name":"Asiento","enabled":true,"position":{"x":0,"y":0.5,"z":-0.25},"size":{"x":0.5,"y":0.6,"z":0.5},)"
         R"("rotationDegrees":{"x":0,"y":15,"z":0},"color":"#A0B0C0"}],"mount":[1,0,0,0,0,1,0,0,0,0,1,0,0,0.2,0,1]}},)" +
         Collider + Rig},
};

TEST(VehicleCalibrationDocument, EveryVersionIsWrittenBackAsVersion4)
{
    for (const GoldenCase& c : GoldenCases) {
        const VehicleCalibration read = VehicleCalibration::Parse(c.Document);
        const std::string written = JsonWriter::Compact(read.Json().get());
        // Order and spelling of the input must not survive: in the version 4 row, 4.20 becomes
        // 4.2, 3.5e-1 becomes 0.35, and the members return to their fixed order.
        EXPECT_EQ(written, c.Written) << c.Version;
        // The written text reads back to the same calibration and the same text.
        const VehicleCalibration again = VehicleCalibration::Parse(written);
        EXPECT_EQ(again, read) << c.Version;
        // A second pass must change nothing more, or a file would drift each time it is loaded and
        // saved.
        EXPECT_EQ(JsonWriter::Compact(again.Json().get()), written) << c.Version;
    }
}

TEST(VehicleCalibrationDocument, OlderVersionsLackWhatIsOptional)
{
    // Row 1 is the version 2 document with neither rig, body nor reference.
    const VehicleCalibration bare = VehicleCalibration::Parse(GoldenCases[1].Document);
    EXPECT_FALSE(bare.Rig);
    EXPECT_FALSE(bare.Reference);
    // Unlike the other two, the body is filled in on reading, so it is present with its defaults.
    EXPECT_EQ(bare.Body, BodyCalibration{});

    VehicleCalibration expected = SampleCalibration();
    // The sample has no body, so the default body is the one difference that reading this document
    // makes.
    expected.Body = BodyCalibration{};
    EXPECT_EQ(VehicleCalibration::Parse(GoldenCases[0].Document), expected);
}

TEST(VehicleCalibrationDocument, RoundTripKeepsEveryFloat)
{
    VehicleCalibration calibration = SampleCalibration();
    // Gives each field a delta other than zero. The pass also creates the body, which the lines
    // below use without checking for it.
    for (int field = 0; field < VehicleCalibration::FieldCount; ++field)
        calibration = calibration.Change(field, 0.1234567f * static_cast<float>(field % 5 + 1) / 7.0f);
    // Change rounds to thousandths, so its results are short decimals. These are set directly
    // because they need the full precision of a float; the last is the nearest one below the limit
    // of 5.
    calibration.Center = {1.0f / 3.0f, -0.000123456f, 4.9999995f};
    calibration.Body->Interiors = InteriorCalibration::Empty();
    calibration.Body->Interiors->Boxes.push_back(InteriorBox::Create().With(0, 0.1f + 0.2f));
    calibration.Body->Interiors->Mount = Matrix::CreateRotationY(0.3f);
    // Eight different texts, so two slots mixed up in reading or writing would show.
    calibration.Reference = GarageSelection{"a", "b", "c", "d", "e", "f", "g", "h"};
    // Parse validates as well. Checking here first keeps bad test data from looking like a fault
    // in the text format.
    calibration.Validate();
    const std::string text = JsonWriter::Indented(calibration.Json().get());
    // Float fields are compared exactly, so the written digits must identify each one.
    EXPECT_EQ(VehicleCalibration::Parse(text), calibration);
}

struct ParseFailure {
    const char* Name;
    std::string Document;
    std::string Message; // empty: any InvalidDataError
};

// The schema is inserted as raw JSON, so a caller supplies its own quotes. That lets one row pass
// the bare number 4 to test a schema that is not a string.
std::string WithSchema(const std::string& schema, const std::string& rest = ColliderMembers)
{
    return "{\"schema\":" + schema + "," + IdentityMembers + rest + "}";
}

// The rows run from broken text through unknown schemas and misshapen members to records that read
// well but do not validate. A missing collider is reported as a bad vector, like a size with two
// numbers. The release of 3000000000 is more than a 32-bit signed integer can hold. 1e40 is too
// large for a float, yet it is reported as a field out of range and not as a bad number.
const ParseFailure ParseFailures[] = {
    {"null document", "null", "Documento vacio"},
    {"not JSON", "{\"schema\":", ""},
    {"an array", "[]", ""},
    {"version 5", WithSchema("\"vokra-spyre-vehicle-calibration@5\""), "Version de calibracion desconocida"},
    {"version 0", WithSchema("\"vokra-spyre-vehicle-calibration@0\""), "Version de calibracion desconocida"},
    {"another kind", WithSchema("\"vokra-spyre-garage@2\""), "Version de calibracion desconocida"},
    {"no schema", "{" + IdentityMembers + ColliderMembers + "}", "Version de calibracion desconocida"},
    {"schema not a string", WithSchema("4"), ""},
    {"size of two", WithSchema("\"vokra-spyre-vehicle-calibration@4\"", R"("collider":{"size":[1,1],"center":[0,0,0],"radius":1})"),
     "Vector invalido"},
    {"size of strings", WithSchema("\"vokra-spyre-vehicle-calibration@4\"", R"("collider":{"size":["1",1,1],"center":[0,0,0],"radius":1})"),
     "Vector invalido"},
    {"no collider", WithSchema("\"vokra-spyre-vehicle-calibration@4\"", R"("other":1)"), "Vector invalido"},
    {"no radius", WithSchema("\"vokra-spyre-vehicle-calibration@4\"", R"("collider":{"size":[1,1,1],"center":[0,0,0]})"), ""},
    {"rig without nitro", WithSchema("\"vokra-spyre-vehicle-calibration@4\"", ColliderMembers +
         R"(,"rig":{"front":{"z":-1,"height":0.3,"track":1,"radius":0.3,"width":0.3},"rear":{"z":1,"height":0.3,"track":1,"radius":0.3,"width":0.3},"weapon":[0,0,0]})"),
     "Vector invalido"},
    {"axle without width", WithSchema("\"vokra-spyre-vehicle-calibration@4\"", ColliderMembers +
         R"(,"rig":{"front":{"z":-1,"height":0.3,"track":1,"radius":0.3},"rear":{"z":1,"height":0.3,"track":1,"radius":0.3,"width":0.3},"weapon":[0,0,0],"nitro":[0,0,0]})"),
     ""},
    {"body red as text", WithSchema("\"vokra-spyre-vehicle-calibration@4\"", ColliderMembers +
         R"(,"body":{"scale":1,"height":0,"yaw":0,"pitch":0,"roll":0,"red":"1"})"),
     "Número inválido: red"},
    {"body without roll", WithSchema("\"vokra-spyre-vehicle-calibration@4\"", ColliderMembers +
         R"(,"body":{"scale":1,"height":0,"yaw":0,"pitch":0})"),
     ""},
    {"release not an integer", "{\"schema\":\"vokra-spyre-vehicle-calibration@4\",\"vehicleId\":\"a\",\"sourceRelease\":1.5,"
                               "\"sourceHash\":\"" + SampleHash + "\"," + ColliderMembers + "}", ""},
    {"release too large", "{\"schema\":\"vokra-spyre-vehicle-calibration@4\",\"vehicleId\":\"a\",\"sourceRelease\":3000000000,"
                          "\"sourceHash\":\"" + SampleHash + "\"," + ColliderMembers + "}", ""},
    {"id a number", "{\"schema\":\"vokra-spyre-vehicle-calibration@4\",\"vehicleId\":5,\"sourceRelease\":1,"
                    "\"sourceHash\":\"" + SampleHash + "\"," + ColliderMembers + "}", ""},
    {"reference slot a number", WithSchema("\"vokra-spyre-vehicle-calibration@4\"", ColliderMembers + R"(,"reference":{"wheel":4})"), ""},
    {"invalid after reading", "{\"schema\":\"vokra-spyre-vehicle-calibration@4\",\"vehicleId\":\"a\",\"sourceRelease\":0,"
                              "\"sourceHash\":\"" + SampleHash + "\"," + ColliderMembers + "}", "Identidad de auto invalida"},
    {"size out of range", WithSchema("\"vokra-spyre-vehicle-calibration@4\"", R"("collider":{"size":[1,1,1e40],"center":[0,0,0],"radius":1})"),
     "Valor fuera de rango: LARGO Z"},
};

TEST(VehicleCalibrationDocument, ParseFailuresAreInvalidData)
{
    for (const ParseFailure& c : ParseFailures) {
        try {
            VehicleCalibration::Parse(c.Document);
            // Reached only when the text was accepted, since a failing Parse leaves through one of
            // the handlers.
            ADD_FAILURE() << c.Name << " was read";
        } catch (const InvalidDataError& error) {
            if (!c.Message.empty()) {
                // The message is a std::string, so this compares the characters and not two
                // pointers.
                EXPECT_EQ(error.what(), c.Message) << c.Name;
            }
        } catch (const std::exception& error) {
            // The handler for InvalidDataError stands first, so this one sees only errors of other
            // kinds, each of which fails the test.
            ADD_FAILURE() << c.Name << " failed with another kind: " << error.what();
        }
    }
}

TEST(VehicleCalibrationRecords, EqualityIsByValue)
{
    const VehicleCalibration a = SampleCalibration();
    VehicleCalibration b = SampleCalibration();
    EXPECT_EQ(a, b);
    b.Radius = NaN;
    VehicleCalibration c = b;
    // The float operator would call these different, and then a record would not equal its own
    // copy.
    EXPECT_EQ(b, c); // both NaN
    EXPECT_NE(a, b);
    c = a;
    c.Body = BodyCalibration{};
    EXPECT_NE(a, c); // none is not the default body
    c = a;
    // Ids are compared with case.
    c.VehicleId = "VOKRA-TEST_01";
    EXPECT_NE(a, c);
    c = a;
    // A difference deep inside the optional rig must reach the comparison of the whole record.
    c.Rig->Rear.Width = 0.33f;
    EXPECT_NE(a, c);
}

TEST(VehicleCalibrationRecords, TextFormListsFieldsInOrder)
{
    // The expected texts use a decimal point, so the locale is held at C while numbers are
    // printed.
    testing::ScopedEnvironment culture("LC_ALL", "C");
    const VehicleCalibration sample = SampleCalibration();
    EXPECT_EQ(sample.Rig->Front.ToString(), "AxleCalibration { Z = -1.3, Height = 0.35, Track = 1.6, Radius = 0.38, Width = 0.3 }");
    // An absent body or reference prints as nothing after its equals sign, which leaves the odd
    // spacing at the end of the expected text.
    EXPECT_EQ(sample.ToString(),
              "VehicleCalibration { VehicleId = vokra-test_01, SourceRelease = 7, SourceHash = " + SampleHash +
                  ", Size = {X:1.8 Y:1.2 Z:4.2}, Center = {X:0 Y:0.6 Z:0}, Radius = 0.9, Rig = VehicleRigCalibration { Front = " +
                  sample.Rig->Front.ToString() + ", Rear = " + sample.Rig->Rear.ToString() +
                  ", Weapon = {X:0 Y:1.1 Z:-0.4}, Nitro = {X:0 Y:0.5 Z:2.1} }, Body = , Reference =  }");
    // The text form lists GameFinish and Interiors even at their defaults, unlike the JSON form,
    // which omits them.
    EXPECT_EQ(BodyCalibration{}.ToString(),
              "BodyCalibration { Scale = 1, Height = 0, Yaw = 0, Pitch = 0, Roll = 0, Finish = 0, Metalness = 0.15, "
              "Roughness = 0.45, Red = 1, Green = 1, Blue = 1, GameFinish = False, Interiors =  }");
}

TEST(BodyCalibration, TransformScalesRotatesThenLifts)
{
    BodyCalibration body;
    body.Scale = 2.0f;
    body.Height = 0.5f;
    body.Yaw = 90.0f;
    // Scaling gives (2, 0, 0), the quarter turn takes that to (0, 0, -2), and the height is added
    // last. It is therefore not scaled: Y ends at 0.5 and not at 1.
    const Vector3 moved = Vector3::Transform({1.0f, 0.0f, 0.0f}, body.Transform());
    EXPECT_NEAR(moved.X, 0.0f, 1e-6f);
    EXPECT_NEAR(moved.Y, 0.5f, 1e-6f);
    EXPECT_NEAR(moved.Z, -2.0f, 1e-6f);
    // Worked out in double and rounded once, because the matrix below is compared without
    // tolerance.
    const float radians = static_cast<float>(90.0 * 0.017453292519943295);
    EXPECT_EQ(body.Transform(), Matrix::CreateScale(2.0f) *
                                    Matrix::CreateFromQuaternion(Quaternion::CreateFromYawPitchRoll(radians, 0.0f, 0.0f)) *
                                    Matrix::CreateTranslation(0.0f, 0.5f, 0.0f));
}

TEST(AxleCalibration, IndexedFields)
{
    const AxleCalibration axle{-1.0f, 0.3f, 1.5f, 0.35f, 0.25f};
    // 9 is over the limit for an axle's Z, so With must store values without checking ranges.
    for (int field = 0; field < 5; ++field) EXPECT_EQ(axle.With(field, 9.0f).Value(field), 9.0f) << field;
    // The loop would still pass if With and Value shared the same wrong numbering; this ties index
    // 2 to a named member.
    EXPECT_EQ(axle.With(2, 9.0f).Track, 9.0f);
    for (const int field : {-1, 5}) {
        EXPECT_THROW(axle.Value(field), InvalidArgumentError);
        EXPECT_THROW(axle.With(field, 0.0f), InvalidArgumentError);
    }
}

} // namespace
} // namespace kitmoor
