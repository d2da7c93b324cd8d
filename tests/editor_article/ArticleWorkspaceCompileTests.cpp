/*
 * Drives an article workspace through Create, Edit and Compile and checks the compiled entry
 * against the article it came from. The preset tests need no workspace; the others open one over
 * the fixture's temporary catalog. Compile(false) is used wherever the result alone matters, and
 * Compile(true) where stored files are counted. Refusals are checked by error type and exact
 * message, so a reworded message must be changed here as well.
 */
#include "tests/editor_article/ArticleWorkspaceTest.h"

#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/CatalogReadiness.h"
#include "support/Errors.h"
#include "support/JsonReader.h"
#include "tests/fixtures/ErrorMessage.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kitmoor {
namespace {

using testing::ArticleWorkspaceTest;
using testing::MessageOf;

std::string Compact(const JsonNode* node) { return JsonWriter::Compact(node); }

TEST(ArticleWorkspacePresetTest, OnlyTheShockwaveIsFlatAndUnknownNumbersGiveTheFirstDesign)
{
    for (int preset = 0; preset <= 5; ++preset) {
        const JsonPtr layer = ArticleWorkspace::Preset(preset);
        // Comparing two booleans checks both directions: preset 3 must have zero shading, and the
        // other five must not.
        EXPECT_EQ(layer->Get("shading")->GetDouble() == 0.0, preset == 3) << preset;
        EXPECT_NO_THROW(ArticleKinds::ValidateFields(layer.get(), ArticleKinds::EmitterFields())) << preset;
        // A preset that leaves out a field or carries an extra one changes the count and fails
        // here.
        EXPECT_EQ(layer->Count(), ArticleKinds::EmitterFields().size()) << preset;
    }
    // 6 is the first number past the end of 0 to 5, 9 lies further out and -1 lies below.
    for (int other : {9, -1, 6})
        EXPECT_EQ(Compact(ArticleWorkspace::Preset(other).get()), Compact(ArticleWorkspace::Preset(0).get()));

    const JsonPtr tube = ArticleWorkspace::Preset(4);
    const JsonPtr bubble = ArticleWorkspace::Preset(5);
    // Only the bubble's shape is overwritten, so equal text afterwards shows that the tube has
    // shape 4 and that the remaining fields agree.
    bubble->Set("shape", std::int32_t{4});
    EXPECT_EQ(Compact(tube.get()), Compact(bubble.get())) << "the expanding designs differ only in shape";
}

TEST(ArticleWorkspacePresetTest, IntegralValuesAreIntegers)
{
    const JsonPtr layer = ArticleWorkspace::Preset(2);
    EXPECT_EQ(layer->Get("count")->TryGetInt32(), 60);
    EXPECT_EQ(Compact(layer->Get("count")), "60");
    EXPECT_EQ(Compact(layer->Get("speed")), "3");
    // Fractions such as 0.08 have no exact binary form, so the comparison leaves room for a float
    // widened to double.
    EXPECT_NEAR(layer->Get("size")->GetDouble(), 0.08, 1e-6);
    EXPECT_NEAR(layer->Get("shading")->GetDouble(), 0.7, 1e-6);
}

class ArticleWorkspaceCompileTest : public ArticleWorkspaceTest {};

TEST_F(ArticleWorkspaceCompileTest, EachKindGetsItsEntryKeys)
{
    struct Case {
        const char* Kind;
        std::set<std::string> Keys;
    };
    // The keys are a minimum: the loop wants each one present and does not reject others, except
    // nativePaint on kinds without a model. The pack row must stay last, because the checks after
    // the loop use the article it leaves open.
    const Case cases[] = {
        {"wheel", {"nativePaint", "mesh", "width", "sound"}},
        {"cannon", {"nativePaint", "mesh", "effect", "sound"}},
        {"projectile", {"nativePaint", "mesh", "design", "sound", "impactSound"}},
        {"tombstone", {"nativePaint", "mesh", "sound"}},
        {"nitro", {"design", "sound"}},
        {"explosion", {"design", "sound"}},
        {"engine", {"design", "sound"}},
        {"sound", {"sound"}},
        {"pack", {"sound"}},
    };
    ArticleWorkspace workspace = Open();
    for (const Case& c : cases) {
        workspace.Create(c.Kind);
        // The projectile is given a mesh before it compiles; the other kinds compile just as
        // Create leaves them.
        if (std::string_view(c.Kind) == "projectile")
            UseMesh(workspace, {testing::BoxMesh({-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f})});
        // Taken after the mesh edit, so a difference can only come from Compile.
        const std::string before = Text(workspace);
        const NativeArticle compiled = workspace.Compile(false);
        EXPECT_EQ(Text(workspace), before) << "a compile leaves Current as it was";
        for (const std::string& key : c.Keys) EXPECT_TRUE(compiled.Entry->Contains(key)) << c.Kind << " " << key;
        if (!ArticleKinds::Model(c.Kind)) {
            EXPECT_FALSE(compiled.Entry->Contains("nativePaint")) << c.Kind;
        }
        const JsonNode* sound = compiled.Entry->Get("sound");
        // Kind is a plain character pointer, so one side is made a string_view; comparing two
        // pointers would compare addresses, not text.
        const bool loop = c.Kind == std::string_view("wheel") || c.Kind == std::string_view("nitro") ||
                          c.Kind == std::string_view("engine");
        EXPECT_EQ(sound->Get("loop")->GetBoolean(), loop) << c.Kind;
        // The sound file is named by the hash of the prepared bytes, even in a compile that stores
        // nothing.
        EXPECT_EQ(sound->Get("file")->GetString(), LocalCatalogStore::Hash(workspace.PreparedSound()) + ".wav")
            << c.Kind;
    }
    EXPECT_EQ(workspace.Current()->Kind, "pack");
    // Cloned because the compiled article is a temporary that is gone after this statement.
    const JsonPtr design = workspace.Compile(false).Entry->Clone();
    EXPECT_EQ(design->Count(), 1u) << "a blank pack entry only gains its sound";
}

TEST_F(ArticleWorkspaceCompileTest, APreviewWritesNothingASaveAtMostTwoFilesAndTwiceNothingMore)
{
    ArticleWorkspace workspace = Open();
    workspace.Create("wheel");
    workspace.Edit([](NativeArticle& a) { a.Model->Set("scale", 2.0f); }, true);
    // Counted after Create and Edit, so files stored by those steps are not charged to Compile.
    const std::size_t start = AssetCount();
    workspace.Compile(false);
    EXPECT_EQ(AssetCount(), start);
    workspace.Compile(true);
    const std::size_t saved = AssetCount();
    // The two bounds together demand one or two new files from the first save.
    EXPECT_LE(saved, start + 2);
    EXPECT_GT(saved, start);
    workspace.Compile(true);
    // Nothing changed since the last save, so the same content must lead to the same files.
    EXPECT_EQ(AssetCount(), saved);
}

TEST_F(ArticleWorkspaceCompileTest, AWheelIsNormalisedToRadiusOneAndAFlatWheelIsRefused)
{
    ArticleWorkspace workspace = Open();
    workspace.Create("wheel");
    UseMesh(workspace, {testing::BoxMesh({-0.1f, -0.3f, -0.5f}, {0.1f, 0.3f, 0.5f})});
    workspace.Edit([](NativeArticle& a) { a.Model->Set("scale", 3.0f); }, true);
    const NativeArticle compiled = workspace.Compile(false);
    // The box reaches 0.5 from the X axis and is 0.2 wide, so at radius one the width is 0.4. The
    // scale of 3 multiplies both and cancels out.
    EXPECT_NEAR(compiled.Entry->Get("width")->GetDouble(), 0.2 / 0.5, 1e-5);

    // Only Z is measured because it is the box's longest side across the axis: 0.5 before
    // normalising, 1 after.
    float radius = 0.0f;
    for (const CatalogMeshPart& part : workspace.PreparedMesh(*workspace.Current()))
        for (const CatalogVertex& v : *part.Vertices) radius = std::max(radius, std::abs(v.Position.Z));
    EXPECT_NEAR(radius, 1.0f, 1e-5f);

    // These points lie along the X axis, so the wheel has a width but no radius to divide by.
    UseMesh(workspace, {testing::PointsMesh({{-1, 0, 0}, {1, 0, 0}, {0.5f, 0, 0}})});
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { workspace.Compile(false); }),
              "Orientá la rueda con el eje de giro en X.");
    // Here x is 0 throughout: there is a radius, but the width is zero, and a different message is
    // expected.
    UseMesh(workspace, {testing::PointsMesh({{0, -1, 0}, {0, 1, 0}, {0, 0, 1}})});
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { workspace.Compile(false); }), "La rueda no tiene ancho.");
}

TEST_F(ArticleWorkspaceCompileTest, ACannonKeepsItsAccentOrGetsTheDefaultAndTheMuzzleDefaults)
{
    ArticleWorkspace workspace = Open();
    workspace.Create("cannon");
    const NativeArticle plain = workspace.Compile(false);
    EXPECT_EQ(Compact(plain.Entry->Get("effect")), R"({"accent":"#ffcf43","muzzle":[0,0.1,-0.3]})");

    // The effect has an accent, no muzzle and a stray x. The accent must survive, the muzzle must
    // come from the defaults and x must be dropped.
    workspace.Edit([](NativeArticle& a) { a.Entry->Set("effect", JsonReader::Parse(R"({"accent":"#123456","x":1})")); },
                   true);
    EXPECT_EQ(Compact(workspace.Compile(false).Entry->Get("effect")), R"({"accent":"#123456","muzzle":[0,0.1,-0.3]})");
}

TEST_F(ArticleWorkspaceCompileTest, ANewEffectDesignHasItsKindsStyleAndAnExistingOneKeepsIt)
{
    ArticleWorkspace workspace = Open();
    for (const auto& [kind, style] :
         {std::pair{"explosion", "plasma"}, std::pair{"nitro", "flame"}, std::pair{"projectile", "flame"}}) {
        workspace.Create(kind);
        // Without a design in the entry, Compile has to make one, and its style then depends on
        // the kind.
        workspace.Edit([](NativeArticle& a) { a.Entry->Remove("design"); }, true);
        if (std::string_view(kind) == "projectile")
            UseMesh(workspace, {testing::BoxMesh({-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f})});
        const NativeArticle compiled = workspace.Compile(false);
        const JsonNode* design = compiled.Entry->Get("design");
        EXPECT_EQ(design->Get("style")->GetString(), style) << kind;
        EXPECT_EQ(Compact(design->Get("nativeLayers")), Compact(workspace.Current()->Emitters.get())) << kind;
    }
    workspace.Create("nitro");
    // This design has its own style and colour, which must come through instead of the nitro
    // default.
    workspace.Edit(
        [](NativeArticle& a) { a.Entry->Set("design", JsonReader::Parse(R"({"style":"mine","color":"#010203"})")); },
        true);
    // Get returns a pointer into the entry of a temporary article, so the design is cloned before
    // that article goes away.
    const JsonPtr design = workspace.Compile(false).Entry->Get("design")->Clone();
    EXPECT_EQ(design->Get("style")->GetString(), "mine");
    EXPECT_EQ(design->Get("color")->GetString(), "#010203");
    workspace.Edit([](NativeArticle& a) { a.Emitters = JsonNode::Array(); }, true);
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { workspace.Compile(false); }), "Agregá un emisor.");
}

TEST_F(ArticleWorkspaceCompileTest, APackLinkMustNameACatalogPieceAndAProjectileFallsBackToItsOwnSound)
{
    ArticleWorkspace workspace = Open();
    workspace.Create("pack");
    EXPECT_NO_THROW(workspace.Compile(false)) << "empty links pass";
    // This id belongs to no catalog piece, so the link is refused, while an empty link passes and
    // wheel-b is found.
    workspace.Edit([](NativeArticle& a) { a.Links->Set("wheel", "article-0123"); }, true);
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { workspace.Compile(false); }), "Guardá primero las piezas del pack.");
    workspace.Edit([](NativeArticle& a) { a.Links->Set("wheel", "wheel-b"); }, true);
    EXPECT_NO_THROW(workspace.Compile(false));

    workspace.Create("projectile");
    UseMesh(workspace, {testing::BoxMesh({-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f})});
    const NativeArticle compiled = workspace.Compile(false);
    // With no impact link the projectile's own sound fills both keys.
    EXPECT_EQ(Compact(compiled.Entry->Get("impactSound")), Compact(compiled.Entry->Get("sound")));
    // A link to an article that does not exist is refused; it does not fall back to the
    // projectile's own sound.
    workspace.Edit([](NativeArticle& a) { a.Links->Set("impactSound", "article-missing"); }, true);
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { workspace.Compile(false); }), "Guardá el sonido de impacto vinculado.");
}

TEST_F(ArticleWorkspaceCompileTest, AReviewStampIsKeptRewrittenFromTheOldFormOrLeftWhenContentChanged)
{
    ArticleWorkspace workspace = Open();
    workspace.Create("nitro");
    // The stamp is taken from the content of a compiled article, the same form in which Compile's
    // result is judged below.
    const JsonPtr content = CatalogReadiness::PresentationContent(workspace.Compile(false));
    const std::string stamp = CatalogReadiness::Stamp(content.get());
    ASSERT_TRUE(stamp.starts_with("v2:"));

    workspace.Edit([&](NativeArticle& a) { a.PresentationReview = stamp; }, true);
    EXPECT_EQ(workspace.Compile(false).PresentationReview, stamp);
    // The bare hash is the older form. It matches the present content, so Compile replaces it with
    // the v2 stamp.
    workspace.Edit([&](NativeArticle& a) { a.PresentationReview = CatalogReadiness::Hash(content.get()); }, true);
    EXPECT_EQ(workspace.Compile(false).PresentationReview, stamp) << "the older form comes back current";

    workspace.Edit(
        [&](NativeArticle& a) {
            // The stamp and the size change go in as one edit, so the stamp describes content the
            // article no longer has. Compile leaves it in place, and Reviewed must then answer
            // false.
            a.PresentationReview = stamp;
            a.Emitters->At(0)->Set("size", 0.5f);
        },
        true);
    const NativeArticle changed = workspace.Compile(false);
    EXPECT_EQ(changed.PresentationReview, stamp);
    EXPECT_FALSE(
        CatalogReadiness::Reviewed(changed.PresentationReview, CatalogReadiness::PresentationContent(changed).get()));
}

TEST_F(ArticleWorkspaceCompileTest, CompilingWithoutAnArticleFails)
{
    ArticleWorkspace workspace = Open();
    // No open article is an InvalidOperationError, whereas an open article without its mesh is an
    // InvalidDataError.
    EXPECT_EQ(MessageOf<InvalidOperationError>([&] { workspace.Compile(false); }), "Sin artículo");
    workspace.Create("wheel");
    workspace.Edit([](NativeArticle& a) { a.Mesh.reset(); }, true);
    EXPECT_EQ(MessageOf<InvalidDataError>([&] { workspace.Compile(false); }), "Importá un GLB antes de guardar.");
}

} // namespace
} // namespace kitmoor
