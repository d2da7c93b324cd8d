/*
 * Checks how an effects document becomes an EffectDesign: which documents are accepted, which
 * failure text a rejected one gives, and what the resulting design holds. Most tests build an
 * EffectCatalog from fixture JSON, sometimes alter its data or folder, and only then call
 * Design(), because that call does the checking and loading. Document variants are made by editing
 * the fixture text, so they depend on its exact spelling. Mesh tests also write a particle mesh
 * into the catalog folder, while colour parsing is tested directly on small JSON objects.
 */
#include "shared/render/EffectDesign.h"

#include "network/WireProtocol.h"
#include "support/Files.h"
#include "support/JsonReader.h"
#include "tests/effects/EffectFixtures.h"

#include <gtest/gtest.h>

namespace kitmoor::testing {
namespace {

// Schema, release and vehicle id share this one message, so a failing case shows that the header
// was rejected but not which field caused it.
const std::string Selection = "InvalidData: Effects selection mismatch";
const std::string LoadoutMismatch = "InvalidData: Effects loadout mismatch";
const std::string Profiles = "InvalidData: This effects renderer supports the selected flame/plasma profiles";

// Name becomes the suffix of the generated test name, so it must be unique and hold only
// characters GoogleTest accepts there. Expected is either a full failure text or "no failure".
struct DocumentCase {
    const char* Name;
    std::string Text;
    std::string Expected;
};

class EffectDocumentTest : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(EffectDocumentTest, ChecksTheSelectionLoadoutAndProfiles)
{
    EffectCatalog catalog(GetParam().Text);
    EXPECT_EQ(FailureOf([&] { catalog.Design(); }), GetParam().Expected);
}

// Keeps the fixture from its first ,"items" onward and puts the given header in front. The header
// therefore needs no trailing comma, and a field left out of it is really absent. If the marker is
// not found, substr throws std::out_of_range.
std::string WithHeader(const std::string& header)
{
    const std::string text = EffectsText();
    return "{" + header + text.substr(text.find(R"(,"items")"));
}

// Changes the first occurrence only. When the text is not found, replace throws std::out_of_range,
// so a changed fixture cannot silently turn a case into a test of the unmodified document.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

// Release 7.0 counts as 7, while the vehicle id and the style are case-sensitive. A null
// nativeLayers is treated like a missing one, so the classic style rule still applies; an array,
// even an empty one, lifts that rule. Nitro must be flame and the explosion plasma, but a
// projectile may have any style.
INSTANTIATE_TEST_SUITE_P(
    Documents, EffectDocumentTest,
    ::testing::Values(
        DocumentCase{"Sample", EffectsText(), "no failure"},
        DocumentCase{"ReleaseAsDecimal",
                     WithHeader(R"("schema":"vokra-spyre-effects@1","release":7.0,"vehicleId":"vokra-test_01")"),
                     "no failure"},
        DocumentCase{"MissingRelease", WithHeader(R"("schema":"vokra-spyre-effects@1","vehicleId":"vokra-test_01")"),
                     Selection},
        DocumentCase{"OtherRelease",
                     WithHeader(R"("schema":"vokra-spyre-effects@1","release":8,"vehicleId":"vokra-test_01")"),
                     Selection},
        DocumentCase{"OtherSchema",
                     WithHeader(R"("schema":"vokra-spyre-effects@2","release":7,"vehicleId":"vokra-test_01")"),
                     Selection},
        DocumentCase{"VehicleCase",
                     WithHeader(R"("schema":"vokra-spyre-effects@1","release":7,"vehicleId":"Vokra-test_01")"),
                     Selection},
        DocumentCase{"ItemId", Replaced(EffectsText(), "explosion-a", "explosion-b"), LoadoutMismatch},
        DocumentCase{"CapitalFlame", EffectsText(Replaced(ClassicNitro, "flame", "Flame")), Profiles},
        DocumentCase{"NullLayersAreClassic",
                     EffectsText(Replaced(ClassicNitro, "\"style\":\"flame\"", "\"nativeLayers\":null")), Profiles},
        DocumentCase{"EmptyLayersNeedNoStyle", EffectsText(R"({"nativeLayers":[]})"), "no failure"},
        DocumentCase{"LayersIgnoreTheStyle", EffectsText(R"({"style":"confetti","nativeLayers":[{}]})"), "no failure"},
        DocumentCase{"ExplosionNotPlasma", EffectsText(ClassicNitro, R"({"style":"flame"})"), Profiles},
        DocumentCase{"ProjectileHasNoStyleRule", EffectsText(ClassicNitro, ClassicExplosion, R"({"style":"x"})"),
                     "no failure"},
        DocumentCase{"MissingDesign",
                     Replaced(EffectsText(), R"("id":"projectile-a","design":)", R"("id":"projectile-a","other":)"),
                     "InvalidData: Campo invalido: design"},
        DocumentCase{"ShortMuzzle", Replaced(EffectsText(), "[0,0.2,-0.6]", "[0,0.2]"),
                     "InvalidData: Campo invalido: muzzle"},
        DocumentCase{"BadAccent", Replaced(EffectsText(), R"("accent":"#ff8a2a"})", R"("accent":"#zz8a2a"})"),
                     "InvalidData: Invalid colour accent: \"#zz8a2a\""}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(EffectDesignTest, ALoadoutWithoutTheSlotFails)
{
    EffectCatalog catalog;
    // An absent slot gives the same failure as a slot whose id differs.
    catalog.Data().Loadout.erase("projectileId");
    EXPECT_EQ(FailureOf([&] { catalog.Design(); }), LoadoutMismatch);
}

TEST(EffectDesignTest, AMissingReleaseIsAcceptedForReleaseZero)
{
    EffectCatalog catalog(WithHeader(R"("schema":"vokra-spyre-effects@1","vehicleId":"vokra-test_01")"));
    // A missing release reads as 0, so the header rejected for the sample's release matches once
    // the catalog expects 0.
    catalog.Data().ReleaseNumber = 0;
    EXPECT_EQ(FailureOf([&] { catalog.Design(); }), "no failure");
}

TEST(EffectDesignTest, ReadsTheMembersAndTheFileWhenNoTreeIsHeld)
{
    EffectCatalog catalog;
    // With no parsed tree held, Design() has to read effects.json from the catalog folder, so the
    // file must be written before the call.
    catalog.Data().Effects.reset();
    Files::WriteAllText(catalog.Folder() / "effects.json", Replaced(EffectsText(), R"("visualScale":1,)", ""));
    const EffectDesign design = catalog.Design();
    // The file has no visualScale, and a missing number reads as 0 rather than 1.
    EXPECT_EQ(design.VisualScale(), 0.0f);
    EXPECT_EQ(design.Muzzle(), Vector3(0.0f, 0.2f, -0.6f));
    EXPECT_EQ(design.Accent(), Color(255, 138, 42, 255));
    EXPECT_EQ(WireProtocol::S(design.Nitro(), "style", ""), "flame");
    EXPECT_EQ(WireProtocol::S(design.Projectile(), "accent", ""), "#80c0ff");
    EXPECT_TRUE(design.Models().empty());
}

TEST(EffectDesignTest, AMissingFileFailsWithTheRead)
{
    EffectCatalog catalog;
    // Nothing is written to the folder here, so the read itself fails, and the error is an IoError
    // rather than invalid data.
    catalog.Data().Effects.reset();
    EXPECT_THROW(catalog.Design(), IoError);
}

class SharedMeshTest : public ::testing::Test {
protected:
    const std::string Mesh = AssetOf('a', ".mesh");
    // The triangle count is only what the layer's record claims; WriteParticleMesh sets the real
    // count separately, which lets a test make the two differ.
    std::string Layer(int triangles) const { return R"({"shape":6,"model":)" + ModelRecord(Mesh, triangles, 1) + "}"; }
};

TEST_F(SharedMeshTest, LoadsAMeshSharedByTwoDesignsOnce)
{
    // Nitro and explosion name the same mesh, and the extra layer has no model. Models are keyed
    // by mesh path, so one entry is expected.
    EffectCatalog catalog(EffectsText(Layered({Layer(4)}), Layered({Layer(4), R"({"shape":1})"})));
    WriteParticleMesh(catalog.Folder() / Mesh, 4, 1);
    const EffectDesign design = catalog.Design();
    ASSERT_EQ(design.Models().size(), 1u);
    EXPECT_EQ(design.Models().at(Mesh).Spec.Triangles, 4);
    EXPECT_EQ(design.Models().at(Mesh).Parts->size(), 1u);
}

TEST_F(SharedMeshTest, LayersThatDisagreeOnTheMeshFail)
{
    // The file holds 4 triangles, so the first layer agrees with it and the second, claiming 5,
    // must fail even though the mesh is shared.
    EffectCatalog catalog(EffectsText(Layered({Layer(4)}), Layered({Layer(5)})));
    WriteParticleMesh(catalog.Folder() / Mesh, 4, 1);
    EXPECT_EQ(FailureOf([&] { catalog.Design(); }),
              "InvalidData: La geometría no coincide con el modelo de partículas.");
}

struct ColorCase {
    const char* Text;
    std::string Expected;
};

TEST(EffectDesignColorTest, ReadsHexadecimalColourText)
{
    // Leading # signs are dropped and the rest is read as one hexadecimal number whose low 24 bits
    // give the colour, with alpha fixed at 255. So #fff is 0x000fff, giving R 0, G 15, B 255, and
    // the 80 in #80ff8a2a is ignored. Nine digits starting with 1 exceed 32 bits and fail, as do
    // empty text, spaces and a sign.
    const ColorCase cases[] = {
        {"#ff8a2a", "{R:255 G:138 B:42 A:255}"},
        {"ff8a2a", "{R:255 G:138 B:42 A:255}"},
        {"##ff8a2a", "{R:255 G:138 B:42 A:255}"},
        {"#fff", "{R:0 G:15 B:255 A:255}"},
        {"#FF8A2A", "{R:255 G:138 B:42 A:255}"},
        {"#80ff8a2a", "{R:255 G:138 B:42 A:255}"},
        {"", "fails"},
        {"#", "fails"},
        {"#zz0000", "fails"},
        {"#1ff8a2a00", "fails"},
        {"# ff8a2a", "fails"},
        {"-ff", "fails"},
        {"ff8a2a ", "fails"},
    };
    for (const ColorCase& c : cases) {
        // The text is pasted in unescaped, so a case must not contain quotes or backslashes.
        const JsonPtr node = JsonReader::Parse(std::string(R"({"c":")") + c.Text + "\"}");
        std::string actual;
        try {
            actual = EffectDesign::ColorOf(node.get(), "c").ToString();
        } catch (const InvalidDataError&) {
            actual = "fails";
        }
        EXPECT_EQ(actual, c.Expected) << c.Text;
    }
    EXPECT_THROW(EffectDesign::ColorOf(JsonReader::Parse("{}").get(), "c"), InvalidDataError);
}

} // namespace
} // namespace kitmoor::testing
