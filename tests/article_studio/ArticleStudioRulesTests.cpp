/*
 * Fixes the rules that lay out the article studio, without opening a window. Rows are chosen in
 * two steps: AllFields lists what a kind, tab and layer can show, and ActiveFields then drops the
 * advanced rows unless they are asked for. Tabs, tools, links and audio labels depend on the kind
 * alone. The geometry tests use a list 404 pixels high with rows of 59 pixels, and scroll range,
 * thumb and dragging all follow from these two numbers.
 */
#include "editor/article/ArticleStudioRules.h"

#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/NativeArticle.h"
#include "support/Errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kitmoor::testing {
namespace {

using Rules = ArticleStudioRules;

// Keeps the order of the fields, so comparing the result checks the order of the rows as well as
// which ones appear.
std::vector<std::string> Keys(const std::vector<ArticleField>& fields)
{
    std::vector<std::string> keys;
    for (const ArticleField& field : fields) keys.push_back(field.Key);
    return keys;
}

bool Lists(const std::vector<ArticleField>& fields, const std::string& key)
{
    return std::any_of(fields.begin(), fields.end(), [&](const ArticleField& f) { return f.Key == key; });
}

// The result points into the vector passed in, so that vector must outlive it. A missing key
// throws with its name, which fails the test instead of reading past the end.
const ArticleField& Field(const std::vector<ArticleField>& fields, const std::string& key)
{
    const auto found = std::find_if(fields.begin(), fields.end(), [&](const ArticleField& f) { return f.Key == key; });
    if (found == fields.end()) throw std::runtime_error("no field " + key);
    return *found;
}

// Only the shape is stored. Other values are absent, so the rows listed for such a layer rest on
// the defaults.
JsonPtr Layer(float shape)
{
    JsonPtr layer = JsonNode::Object();
    layer->Set("shape", shape);
    return layer;
}

// The last argument changes the audio rows, as a later test shows; the effects tests always pass
// false.
std::vector<ArticleField> EffectFields(int kind, const JsonNode* layer)
{
    return Rules::AllFields(kind, ArticleTab::Effects, layer, false);
}

TEST(ArticleStudioRules, ExplosionLayersCountAndNitroLayersRate)
{
    // One layer serves both kinds, so the difference between the two lists can only come from the
    // kind.
    const JsonPtr layer = Layer(0.0f);
    const auto explosion = EffectFields(Rules::Explosion, layer.get());
    EXPECT_TRUE(Lists(explosion, "count"));
    EXPECT_FALSE(Lists(explosion, "rate"));
    const auto nitro = EffectFields(Rules::Nitro, layer.get());
    EXPECT_TRUE(Lists(nitro, "rate"));
    EXPECT_FALSE(Lists(nitro, "count"));
}

TEST(ArticleStudioRules, AModelLayerShowsItsColoursFromHalfTint)
{
    const std::vector<std::string> colours = {"red", "green", "blue", "endRed", "endGreen", "endBlue"};
    struct Case {
        float tint;
        bool shown;
    };
    // The limit is inclusive: a tint of 0.5 shows the colours and 0.49 hides them.
    for (const Case c : {Case{0.49f, false}, Case{0.5f, true}, Case{1.0f, true}, Case{0.0f, false}}) {
        JsonPtr layer = Layer(6.0f);
        layer->Set("modelTint", c.tint);
        const auto fields = EffectFields(Rules::Nitro, layer.get());
        for (const std::string& key : colours) EXPECT_EQ(Lists(fields, key), c.shown) << key << " at tint " << c.tint;
    }
    // Other shapes always show them.
    const JsonPtr flame = Layer(0.0f);
    for (const std::string& key : colours) EXPECT_TRUE(Lists(EffectFields(Rules::Nitro, flame.get()), key)) << key;
}

TEST(ArticleStudioRules, EndThicknessOnlyForATubeRingOfThicknessModeOne)
{
    struct Case {
        float shape;
        float mode;
        bool shown;
    };
    // Both conditions must hold: shape 4 and a mode of exactly 1. A mode of 1.5 is not cut down to
    // 1, unlike the shape, which is truncated.
    for (const Case c : {Case{4, 1, true}, Case{4, 0, false}, Case{4, 2, false}, Case{4, 1.5f, false},
                         Case{2, 1, false}, Case{5, 1, false}}) {
        JsonPtr layer = Layer(c.shape);
        layer->Set("thicknessMode", c.mode);
        EXPECT_EQ(Lists(EffectFields(Rules::Explosion, layer.get()), "endThickness"), c.shown)
            << "shape " << c.shape << " mode " << c.mode;
    }
}

TEST(ArticleStudioRules, TheShapeIsTruncatedTowardZero)
{
    struct Case {
        float value;
        int shape;
    };
    // Truncation is neither rounding nor floor: 6.9 gives 6 and not 7, and -0.5 gives 0 and not
    // -1.
    for (const Case c : {Case{6.9f, 6}, Case{-0.5f, 0}, Case{4.99f, 4}, Case{2.0f, 2}})
        EXPECT_EQ(Rules::LayerShape(Layer(c.value).get()), c.shape) << c.value;
    // No layer at all counts as shape 0.
    EXPECT_EQ(Rules::LayerShape(nullptr), 0);
    // 6.9 is the model shape: its fields and labels; -0.5 is a flame.
    const auto model = EffectFields(Rules::Nitro, Layer(6.9f).get());
    EXPECT_TRUE(Lists(model, "modelTint"));
    EXPECT_EQ(Field(model, "size").Label, "RADIO INICIAL DEL MODELO");
    const auto flame = EffectFields(Rules::Nitro, Layer(-0.5f).get());
    EXPECT_FALSE(Lists(flame, "modelTint"));
    EXPECT_FALSE(Lists(flame, "pitch"));
    EXPECT_TRUE(Lists(flame, "shading"));
}

TEST(ArticleStudioRules, ShapeSpecificRows)
{
    struct Case {
        float shape;
        std::string key;
        bool shown;
    };
    // Most rows are tried on a shape that has them and on one that does not, such as bubbleRim on
    // 5 and 4 or endOpacity on 4 and 3. This catches a rule that is too wide as well as one that
    // is too narrow.
    for (const Case& c : {Case{2, "shading", false}, Case{1, "shading", true}, Case{5, "bubbleRim", true},
                          Case{4, "bubbleRim", false}, Case{4, "thickness", true}, Case{4, "thicknessMode", true},
                          Case{3, "thickness", false}, Case{5, "pitch", true}, Case{4, "endOpacity", true},
                          Case{3, "endOpacity", false}, Case{6, "directionYaw", true}, Case{5, "randomRotation", false}})
        EXPECT_EQ(Lists(EffectFields(Rules::Projectile, Layer(c.shape).get()), c.key), c.shown)
            << c.key << " on shape " << c.shape;
}

TEST(ArticleStudioRules, LabelsOfTheTubeBubbleAndModelShapes)
{
    struct Case {
        float shape;
        std::string size, endSize, opacity;
    };
    // The last case is a shape without special names. It keeps the plain OPACIDAD, while shapes 4,
    // 5 and 6 speak of an initial opacity.
    const std::vector<Case> cases = {
        {6, "RADIO INICIAL DEL MODELO", "RADIO FINAL DEL MODELO", "OPACIDAD INICIAL"},
        {4, "RADIO INTERIOR INICIAL", "RADIO INTERIOR FINAL", "OPACIDAD INICIAL"},
        {5, "RADIO INICIAL", "RADIO FINAL", "OPACIDAD INICIAL"},
        {1, "TAMAÑO INICIAL", "TAMAÑO FINAL", "OPACIDAD"},
    };
    for (const Case& c : cases) {
        const JsonPtr layer = Layer(c.shape);
        const auto fields = EffectFields(Rules::Explosion, layer.get());
        EXPECT_EQ(Field(fields, "size").Label, c.size) << c.shape;
        EXPECT_EQ(Field(fields, "endSize").Label, c.endSize) << c.shape;
        EXPECT_EQ(Field(fields, "opacity").Label, c.opacity) << c.shape;
        // Only the label changes.
        const ArticleField& original = Field(ArticleKinds::EmitterFields(), "size");
        const ArticleField& relabelled = Field(fields, "size");
        EXPECT_EQ(relabelled.Min, original.Min);
        EXPECT_EQ(relabelled.Max, original.Max);
        EXPECT_EQ(relabelled.Default, original.Default);
        EXPECT_EQ(relabelled.Step, original.Step);
    }
}

TEST(ArticleStudioRules, AudioRowsFollowTheKindAndTheSource)
{
    using V = std::vector<std::string>;
    // With true an engine has five rows. With false it has 11, and the six extra match the number
    // of rows a projectile lists after volume and rate.
    EXPECT_EQ(Keys(Rules::AllFields(Rules::Engine, ArticleTab::Audio, nullptr, true)),
              (V{"volume", "rate", "idle", "speed", "boost"}));
    EXPECT_EQ(Rules::AllFields(Rules::Engine, ArticleTab::Audio, nullptr, false).size(), 11u);
    const auto projectile = Rules::AllFields(Rules::Projectile, ArticleTab::Audio, nullptr, false);
    EXPECT_EQ(Keys(projectile), (V{"volume", "rate", "tone", "noise", "duration", "attack", "decay", "wave"}));
    // Leaving out the advanced rows removes noise, attack, decay and wave. With them the list
    // stays complete at 8.
    EXPECT_EQ(Keys(Rules::ActiveFields(projectile, ArticleTab::Audio, false)), (V{"volume", "rate", "tone", "duration"}));
    EXPECT_EQ(Rules::ActiveFields(projectile, ArticleTab::Audio, true).size(), 8u);
    EXPECT_EQ(Keys(Rules::AllFields(Rules::Sound, ArticleTab::Audio, nullptr, true)), (V{"volume", "rate"}));
    // A kind without audio gives an empty list, not an error, so callers can ask for any tab.
    EXPECT_TRUE(Rules::AllFields(Rules::Pack, ArticleTab::Audio, nullptr, false).empty());
}

TEST(ArticleStudioRules, ModelRowsLeaveThePaintKeysAndACannonAddsItsMuzzle)
{
    using V = std::vector<std::string>;
    const V model = {"scale", "x", "y", "z", "yaw", "pitch", "roll"};
    EXPECT_EQ(Keys(Rules::AllFields(Rules::Wheel, ArticleTab::Model, nullptr, false)), model);
    V cannon = model;
    // The muzzle rows come after the shared ones, so the common rows keep their positions for a
    // cannon.
    cannon.insert(cannon.end(), {"muzzleX", "muzzleY", "muzzleZ"});
    const auto cannonFields = Rules::AllFields(Rules::Cannon, ArticleTab::Model, nullptr, false);
    EXPECT_EQ(Keys(cannonFields), cannon);
    // Compares the whole field, so a change to its label, range, default or step fails here and
    // not only a missing key.
    EXPECT_EQ(Field(cannonFields, "muzzleZ"), ArticleField("muzzleZ", "BOCA Z", -3.0f, 3.0f, -0.3f, 0.01f));
    // Without advanced rows the wheel loses pitch and roll but keeps yaw.
    EXPECT_EQ(Keys(Rules::ActiveFields(Rules::AllFields(Rules::Wheel, ArticleTab::Model, nullptr, false),
                                       ArticleTab::Model, false)),
              (V{"scale", "x", "y", "z", "yaw"}));
    EXPECT_TRUE(Rules::AllFields(Rules::Nitro, ArticleTab::Model, nullptr, false).empty());
    EXPECT_TRUE(Rules::AllFields(Rules::Wheel, ArticleTab::Data, nullptr, false).empty());
    const auto paint = Rules::AllFields(Rules::Tombstone, ArticleTab::Paint, nullptr, false);
    EXPECT_EQ(paint.size(), 10u);
    EXPECT_EQ(paint.front(), ArticleField("paintMode", "ACABADO", 0.0f, 2.0f, 0.0f, 1.0f));
    // Three of the ten paint rows are advanced.
    EXPECT_EQ(Rules::ActiveFields(paint, ArticleTab::Paint, false).size(), 7u);
    // Without advanced rows an effects layer hides its placement, motion extras and end colours.
    const auto layer = Rules::ActiveFields(EffectFields(Rules::Nitro, Layer(0.0f).get()), ArticleTab::Effects, false);
    for (const std::string key : {"x", "drag", "spin", "gravity", "additive", "variation", "endRed"})
        EXPECT_FALSE(Lists(layer, key)) << key;
    EXPECT_TRUE(Lists(layer, "life"));
}

TEST(ArticleStudioRules, TabsAndToolsPerKind)
{
    using T = std::vector<int>;
    using S = std::vector<std::string>;
    struct Case {
        int kind;
        T tabs;
        S tools;
    };
    // The numbers are tab values in display order, which is not numeric order: Paint is 4 but
    // stands second, right after Model. Code that sorted them would move Paint to the end.
    const std::vector<Case> cases = {
        {Rules::Wheel, T{0, 4, 2, 3}, S{"model", "sound", "duplicate", "template", "new"}},
        {Rules::Projectile, T{0, 4, 1, 2, 3}, S{"model", "sound", "duplicate", "template", "new"}},
        {Rules::Nitro, T{1, 2, 3}, S{"model", "sound", "duplicate", "template", "new"}},
        {Rules::Engine, T{2, 3}, S{"sound", "duplicate", "template", "new"}},
        {Rules::Sound, T{2, 3}, S{"sound", "duplicate", "new"}},
        {Rules::Pack, T{3}, S{"duplicate", "new"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rules::VisibleTabs(c.kind), c.tabs) << c.kind;
        EXPECT_EQ(Rules::Tools(c.kind), c.tools) << c.kind;
    }
    // In each case the first tab is the first entry of the kind's list above, so a pack opens on
    // Data, its only tab.
    EXPECT_EQ(Rules::FirstTab(Rules::Pack), ArticleTab::Data);
    EXPECT_EQ(Rules::FirstTab(Rules::Nitro), ArticleTab::Effects);
    EXPECT_EQ(Rules::FirstTab(Rules::Engine), ArticleTab::Audio);
    EXPECT_EQ(Rules::FirstTab(Rules::Cannon), ArticleTab::Model);
    EXPECT_EQ(Rules::ToolBounds(2), Rectangle(372, 96, 167, 36));
    // There are nine kinds, 0 to 8, so 9 and -1 are the nearest values outside the range.
    EXPECT_THROW(Rules::Kind(9), InvalidArgumentError);
    EXPECT_THROW(Rules::Kind(-1), InvalidArgumentError);
}

TEST(ArticleStudioRules, ThreeTabsARowInDisplayOrder)
{
    // A projectile shows all five: Model, Paint, Effects on the first row, Audio and Data below.
    EXPECT_EQ(Rules::TabBounds(Rules::Projectile, ArticleTab::Model), Rectangle(926, 144, 102, 32));
    // Tabs are 102 wide with a gap of 6, so columns start at 926, 1034 and 1142. The fourth tab,
    // index 3, wraps to column 0 of the second row, at 144 + 32 + 6 = 182.
    EXPECT_EQ(Rules::TabBounds(Rules::Projectile, ArticleTab::Paint), Rectangle(1034, 144, 102, 32));
    EXPECT_EQ(Rules::TabBounds(Rules::Projectile, ArticleTab::Effects), Rectangle(1142, 144, 102, 32));
    EXPECT_EQ(Rules::TabBounds(Rules::Projectile, ArticleTab::Audio), Rectangle(926, 182, 102, 32));
    EXPECT_EQ(Rules::TabBounds(Rules::Projectile, ArticleTab::Data), Rectangle(1034, 182, 102, 32));
    // A pack's one tab is the first place.
    EXPECT_EQ(Rules::TabBounds(Rules::Pack, ArticleTab::Data), Rectangle(926, 144, 102, 32));
    // A tab the kind does not have takes no place and gets the empty rectangle.
    EXPECT_EQ(Rules::TabBounds(Rules::Pack, ArticleTab::Model), Rectangle::Empty);
}

TEST(ArticleStudioRules, KindCapabilities)
{
    // Both tables are indexed by kind number and the loop runs up to KindCount, so a new kind
    // needs an entry in each. The empty label belongs to the pack, the one kind without audio.
    const std::vector<std::string> labels = {"Derrape", "Disparo", "Sonido", "Aparición", "Sonido",
                                             "Sonido",  "Sonido",  "Sonido", ""};
    const std::vector<bool> animated = {true, false, true, false, true, true, true, false, false};
    for (int kind = 0; kind < Rules::KindCount; ++kind) {
        EXPECT_EQ(Rules::AudioLabel(kind), labels[static_cast<std::size_t>(kind)]) << kind;
        EXPECT_EQ(Rules::Animated(kind), animated[static_cast<std::size_t>(kind)]) << kind;
        EXPECT_EQ(Rules::HasAudio(kind), kind != Rules::Pack) << kind;
        EXPECT_EQ(Rules::SupportsParticleModel(kind), kind == Rules::Nitro || kind == Rules::Explosion) << kind;
    }
    // The audio tab takes its name from the kind's audio label; the paint tab has a fixed name.
    EXPECT_EQ(Rules::TabName(Rules::Wheel, ArticleTab::Audio), "Derrape");
    EXPECT_EQ(Rules::TabName(Rules::Wheel, ArticleTab::Paint), "Pintura");
    EXPECT_EQ(Rules::Links(Rules::Projectile), (std::vector<std::string>{"sound", "impactSound"}));
    EXPECT_TRUE(Rules::Links(Rules::Sound).empty());
    EXPECT_EQ(Rules::Links(Rules::Pack).size(), 8u);
    EXPECT_EQ(Rules::Links(Rules::Pack).front(), "vehicle");
}

TEST(ArticleStudioRules, TheValuesOfEachTab)
{
    NativeArticle article;
    article.Emitters = JsonNode::Array();
    article.Emitters->Push(Layer(2.0f));
    // These compare addresses: the result is the article's own node and not a copy, so it is valid
    // only as long as the article keeps that node. Model and Paint share one node and differ only
    // in the rows they show.
    EXPECT_EQ(Rules::Values(article, ArticleTab::Model, 0), article.Model.get());
    EXPECT_EQ(Rules::Values(article, ArticleTab::Paint, 0), article.Model.get());
    EXPECT_EQ(Rules::Values(article, ArticleTab::Audio, 0), article.Audio.get());
    EXPECT_EQ(Rules::Values(article, ArticleTab::Effects, 0), article.Emitters->At(0));
    // An index outside the layers gives null, below zero as well as past the end. The data tab has
    // no node of its own and also gives null.
    EXPECT_EQ(Rules::Values(article, ArticleTab::Effects, 1), nullptr);
    EXPECT_EQ(Rules::Values(article, ArticleTab::Effects, -1), nullptr);
    EXPECT_EQ(Rules::Values(article, ArticleTab::Data, 0), nullptr);
}

TEST(ArticleStudioRules, ScrollGeometry)
{
    // Six rows take 6 × 59 = 354 pixels and fit in 404, so there is nothing to scroll. The seventh
    // makes 413 and leaves 9.
    for (std::size_t n = 0; n <= 6; ++n) EXPECT_EQ(Rules::MaxScroll(n), 0.0f) << n;
    EXPECT_EQ(Rules::MaxScroll(7), 9.0f);
    EXPECT_EQ(Rules::MaxScroll(20), 59.0f * 20 - 404);
    EXPECT_EQ(Rules::FieldY(0, 0.0f), 274);
    // Row 2 starts 2 × 59 = 118 below the first, and a scroll of 10.7 is cut to 10 whole pixels,
    // giving 382.
    EXPECT_EQ(Rules::FieldY(2, 10.7f), 274 + 118 - 10);

    // 20 rows: h = trunc(404 * 404 / 1180) = 138; at the end of the scroll the thumb reaches the bottom.
    EXPECT_EQ(Rules::ScrollThumb(20, 0.0f), Rectangle(1252, 270, 7, 138));
    EXPECT_EQ(Rules::ScrollThumb(20, Rules::MaxScroll(20)), Rectangle(1252, 270 + 404 - 138, 7, 138));
    // A scroll of 388 is half the maximum of 776. The thumb can travel 404 - 138 = 266 pixels, so
    // it stands 133 below the top.
    EXPECT_EQ(Rules::ScrollThumb(20, 388.0f).Y, 270 + 133);
    // Many rows keep a thumb of 30.
    EXPECT_EQ(Rules::ScrollThumb(200, 0.0f).Height, 30);
    // Seven rows: h = trunc(163216 / 413) = 395.
    EXPECT_EQ(Rules::ScrollThumb(7, 0.0f).Height, 395);
}

TEST(ArticleStudioRules, ADragClampsToTheTrack)
{
    // With 20 rows the maximum is 1180 - 404 = 776. The middle case below puts the pointer at 472:
    // the track's top at 270, half a thumb (69) and half the travel (133).
    const float maximum = Rules::MaxScroll(20);
    // A pointer above the track stays at 0, and one far below it, as in the next line, stays at
    // the maximum.
    EXPECT_EQ(Rules::DragScroll(0.0f, 20), 0.0f);
    EXPECT_EQ(Rules::DragScroll(2000.0f, 20), maximum);
    // The thumb's centre under the pointer: the middle of the track is half the scroll.
    EXPECT_NEAR(Rules::DragScroll(270.0f + 69.0f + 133.0f, 20), maximum * 0.5f, 0.01f);
    // Three rows fit without scrolling, so the pointer's position makes no difference.
    EXPECT_EQ(Rules::DragScroll(400.0f, 3), 0.0f);
}

TEST(ArticleStudioRules, TheVoicesVolumePitchAndLoop)
{
    // The setting is multiplied by 0.24, so even full volume plays at less than a quarter.
    EXPECT_FLOAT_EQ(Rules::VoiceVolume(0.5f), 0.12f);
    EXPECT_FLOAT_EQ(Rules::VoiceVolume(1.0f), 0.24f);
    EXPECT_EQ(Rules::VoiceVolume(0.0f), 0.0f);
    struct Case {
        float rate;
        float pitch;
    };
    // The base 2 logarithm of the rate is held between -1 and 1: a rate of 4 would give 2 and
    // becomes 1, and 0.25 would give -2 and becomes -1. Zero has no logarithm and must still come
    // out as -1.
    for (const Case c : {Case{2, 1}, Case{4, 1}, Case{0.5f, -1}, Case{0.25f, -1}, Case{1, 0}, Case{0, -1}})
        EXPECT_FLOAT_EQ(Rules::VoicePitch(c.rate), c.pitch) << c.rate;
    // Inside the range the value is not rounded to whole octaves: log2(1.5) is about 0.585.
    EXPECT_NEAR(Rules::VoicePitch(1.5f), 0.585f, 0.001f);
    // Goes through every kind, so one that starts or stops looping is noticed even if no other
    // test plays it.
    for (int kind = 0; kind < Rules::KindCount; ++kind)
        EXPECT_EQ(Rules::LoopedVoice(kind), kind == Rules::Engine || kind == Rules::Nitro || kind == Rules::Wheel);
}

} // namespace
} // namespace kitmoor::testing
