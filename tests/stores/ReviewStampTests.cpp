/*
 * Checks how CatalogReadiness tells whether content has changed since it was reviewed. A stamp is
 * "v2:" followed by the SHA-256 of a canonical JSON text, and it counts as long as the content
 * still gives the same one. The tests build on each other in that order: first the canonical text,
 * then the edits a stamp survives, then older hashes without the prefix, and finally the pending
 * checks for cars and articles, which rest on those stamps.
 */
#include "shared/catalog/CatalogReadiness.h"

#include "support/Json.h"
#include "support/Sha256.h"
#include "tests/stores/StoreSamples.h"

#include <gtest/gtest.h>

namespace kitmoor {
namespace {

JsonPtr Parse(std::string_view text) { return JsonReader::Parse(text); }

// Gives the canonical form something to do: unsorted names in both cases, numbers with trailing
// zeros, and an object with a null member nested in an array.
const char* Content = R"({"b": 1.50, "a": [2.000, {"d": null, "c": "x"}], "B": true})";

TEST(ReviewStamps, StampIsTheHashOfTheCanonicalText)
{
    const JsonPtr content = Parse(Content);
    // Names are sorted with upper case first, so B comes before a, and nested objects are sorted
    // as well. 2.000 becomes 2 and 1.50 becomes 1.5, while the null member and the order of the
    // array are kept.
    EXPECT_EQ(CatalogReadiness::Stamp(content.get()), "v2:" + Sha256::Hash(R"({"B":true,"a":[2,{"c":"x","d":null}],"b":1.5})"));
    // Hash, unlike Stamp, works on the compact text as it stands, without sorting members, and
    // agrees with the catalog store's own hash of that text.
    EXPECT_EQ(CatalogReadiness::Hash(content.get()), Sha256::Hash(JsonWriter::Compact(content.get())));
    EXPECT_EQ(CatalogReadiness::Hash(content.get()), LocalCatalogStore::Hash(JsonWriter::Compact(content.get())));
}

struct Variant {
    const char* Name;
    const char* Text;
    bool StillReviewed;
};

class ReviewedContent : public ::testing::TestWithParam<Variant> {};

TEST_P(ReviewedContent, StampSurvivesOnlyWhatTheCanonicalFormAbsorbs)
{
    const JsonPtr original = Parse(Content);
    const std::string stamp = CatalogReadiness::Stamp(original.get());
    const JsonPtr variant = Parse(GetParam().Text);
    EXPECT_EQ(CatalogReadiness::Reviewed(stamp, variant.get()), GetParam().StillReviewed);
}

// The first three rows differ from Content at most in member order or number spelling, such as
// 15e-1 for 1.50, and keep the stamp. The others change the meaning and lose it. That includes
// reordering the array and removing the member d, because an absent member is not the same as a
// null one.
const Variant Variants[] = {
    {"Same", R"({"b": 1.50, "a": [2.000, {"d": null, "c": "x"}], "B": true})", true},
    {"MembersReordered", R"({"B": true, "a": [2.000, {"c": "x", "d": null}], "b": 1.50})", true},
    {"NumbersSpelledOtherwise", R"({"b": 15e-1, "a": [2, {"d": null, "c": "x"}], "B": true})", true},
    {"NumberChanged", R"({"b": 1.51, "a": [2.000, {"d": null, "c": "x"}], "B": true})", false},
    {"StringChanged", R"({"b": 1.50, "a": [2.000, {"d": null, "c": "y"}], "B": true})", false},
    {"NullBecameValue", R"({"b": 1.50, "a": [2.000, {"d": 0, "c": "x"}], "B": true})", false},
    {"ArrayReordered", R"({"b": 1.50, "a": [{"d": null, "c": "x"}, 2.000], "B": true})", false},
    {"MemberRemoved", R"({"b": 1.50, "a": [2.000, {"c": "x"}], "B": true})", false},
    {"MemberRenamed", R"({"b": 1.50, "a": [2.000, {"d": null, "c": "x"}], "b2": true})", false},
};

INSTANTIATE_TEST_SUITE_P(Changes, ReviewedContent, ::testing::ValuesIn(Variants),
                         [](const auto& info) { return std::string(info.param.Name); });

// A stamp without the "v2:" prefix is compared with the plain hash, so it depends on member order:
// the reordered text below is refused, although a v2 stamp would survive the same change. A
// missing or empty stamp never counts as a review.
TEST(ReviewStamps, OldBareHashesStillCountForTheSameText)
{
    const JsonPtr content = Parse(Content);
    const std::string old = CatalogReadiness::Hash(content.get());
    EXPECT_TRUE(CatalogReadiness::Reviewed(old, content.get()));
    const JsonPtr reordered = Parse(R"({"B": true, "a": [2.000, {"d": null, "c": "x"}], "b": 1.50})");
    EXPECT_FALSE(CatalogReadiness::Reviewed(old, reordered.get()));
    EXPECT_FALSE(CatalogReadiness::Reviewed(std::nullopt, content.get()));
    EXPECT_FALSE(CatalogReadiness::Reviewed(std::string(), content.get()));
}

// Wraps the given pairs as sourceProfile.game, the place where InferredSlots looks for the pieces
// a car came with.
JsonPtr Migration(const std::vector<std::pair<std::string, std::string>>& game)
{
    JsonPtr pieces = JsonNode::Object();
    for (const auto& [key, id] : game) pieces->Set(key, id);
    JsonPtr profile = JsonNode::Object();
    profile->Set("game", std::move(pieces));
    JsonPtr migration = JsonNode::Object();
    migration->Set("sourceProfile", std::move(profile));
    return migration;
}

TEST(ReviewStamps, InferredSlotsAreThoseTheSourceProfileLeftOpen)
{
    LocalVehicle car = testing::SampleVehicle();
    // Without any migration there is no source profile to have left a slot open, so nothing is
    // inferred.
    EXPECT_TRUE(CatalogReadiness::InferredSlots(car).empty());

    std::vector<std::pair<std::string, std::string>> every;
    // Starts at 1 because slot 0 holds the car itself, as the selection built further down shows.
    for (int slot = 1; slot <= 7; ++slot) every.emplace_back(CatalogReadiness::SourceProfileKeys[slot], "pieza");
    car.Migration = Migration(every);
    EXPECT_TRUE(CatalogReadiness::InferredSlots(car).empty());
    EXPECT_FALSE(CatalogReadiness::EquipmentPending(car));

    // Five keys are given but defaultCannonId is empty, and an empty id counts as open. Four of
    // the seven slots are thus filled, leaving 2, 3 and 4.
    car.Migration = Migration({{"defaultWheelId", "ruedas"}, {"defaultCannonId", ""}, {"defaultNitroId", "nitro"},
                               {"defaultExplosionId", "boom"}, {"defaultEngineSoundId", "motor"}});
    EXPECT_EQ(CatalogReadiness::InferredSlots(car), (std::vector<int>{2, 3, 4}));

    // A source profile without a game object leaves all seven slots open, in contrast to a car
    // with no migration at all.
    JsonPtr noGame = JsonNode::Object();
    noGame->Set("sourceProfile", JsonNode::Object());
    car.Migration = std::move(noGame);
    EXPECT_EQ(CatalogReadiness::InferredSlots(car), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
}

TEST(ReviewStamps, EquipmentStaysPendingUntilItsCalibrationIsStamped)
{
    LocalVehicle car = testing::SampleVehicle();
    // Only the wheel is named, so the other slots are inferred and the equipment needs a review.
    car.Migration = Migration({{"defaultWheelId", "ruedas"}});
    EXPECT_TRUE(CatalogReadiness::EquipmentPending(car));

    car.EquipmentReview = CatalogReadiness::EquipmentStamp(car);
    ASSERT_TRUE(car.EquipmentReview->starts_with("v2:"));
    EXPECT_FALSE(CatalogReadiness::EquipmentPending(car));

    // A stamp read back from the document still fits: the text form of its numbers may differ.
    const LocalVehicle reread = LocalVehicle::Parse(JsonWriter::Indented(car.Json().get()));
    EXPECT_FALSE(CatalogReadiness::EquipmentPending(reread));

    // The old stamp stays in the car but no longer fits, because the selection is part of what was
    // stamped.
    car.Calibration.Reference = GarageSelection().With(0, car.Id).With(1, "article-otra");
    EXPECT_TRUE(CatalogReadiness::EquipmentPending(car));
}

TEST(ReviewStamps, PresentationContentGathersTheReviewedMembers)
{
    NativeArticle article = testing::SampleArticle("article-nitro", "Nitro", "nitro");
    article.Sound = testing::AssetOf('5', ".wav");
    // The entry's "sound" and the article's own Sound are separate values; the first must come out
    // as compiledSound and the second as sound.
    article.Entry->Set("sound", "compiled");
    article.Links->Set("explosion", "article-boom");
    const JsonPtr content = CatalogReadiness::PresentationContent(article);
    std::vector<std::string> names;
    for (const JsonMember& member : content->Members()) names.push_back(member.Name);
    // Mesh and impactSound are unset here yet still listed, with null values, so the set of
    // members doesn't depend on which ones are filled.
    EXPECT_EQ(names, (std::vector<std::string>{"model", "audio", "emitters", "mesh", "sound", "links", "compiledSound",
                                               "impactSound"}));
    EXPECT_EQ(JsonWriter::Compact(content->Get("model")), JsonWriter::Compact(article.Model.get()));
    EXPECT_EQ(content->Get("mesh"), nullptr);
    EXPECT_EQ(content->Get("sound")->GetString(), *article.Sound);
    EXPECT_EQ(content->Get("compiledSound")->GetString(), "compiled");
    EXPECT_EQ(content->Get("impactSound"), nullptr);
    EXPECT_EQ(content->Get("links")->Get("explosion")->GetString(), "article-boom");
}

TEST(ReviewStamps, PresentationStaysPendingUntilStampedAndAfterAChange)
{
    NativeArticle article = testing::SampleArticle("article-nitro", "Nitro", "nitro");
    EXPECT_FALSE(CatalogReadiness::PresentationPending(article));
    JsonPtr migration = JsonNode::Object();
    migration->Set("effectsNeedVisualReview", true);
    article.Migration = std::move(migration);
    EXPECT_TRUE(CatalogReadiness::PresentationPending(article));

    const JsonPtr content = CatalogReadiness::PresentationContent(article);
    // Storing the stamp can't invalidate it: neither PresentationReview nor Migration is among the
    // members that PresentationContent gathers.
    article.PresentationReview = CatalogReadiness::Stamp(content.get());
    EXPECT_FALSE(CatalogReadiness::PresentationPending(article));

    // The description is not part of what was reviewed; the audio is.
    article.Description = "Otra descripción";
    EXPECT_FALSE(CatalogReadiness::PresentationPending(article));
    article.Audio->Set("reviewedVolume", 0.5);
    EXPECT_TRUE(CatalogReadiness::PresentationPending(article));
}

} // namespace
} // namespace kitmoor
