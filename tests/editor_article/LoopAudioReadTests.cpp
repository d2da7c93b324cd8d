/*
 * Checks how LoopAudio reads a WAV header and how it interprets an article's kind and audio
 * settings. The read tests assemble files chunk by chunk and compare the resulting format, data
 * offset and frame count, or the refusal. The others build small JSON audio nodes and test which
 * kinds loop, how numbers are read, when the settings belong to a given WAV and what a reset
 * removes.
 */
#include "editor/article/LoopAudio.h"
#include "support/Errors.h"
#include "support/JsonWriter.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/WavFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kitmoor {
namespace {

using testing::DataChunk;
using testing::FormatChunk;
using testing::MessageOf;
using testing::PcmWav;
using testing::RiffWave;

const std::string SamplesMessage = "El WAV tiene muestras incompletas o es demasiado corto.";

TEST(LoopAudioRead, SkipsOtherChunksAndTheirPadBytes)
{
    // JUNK (12 bytes with its header), fmt (24), LIST of 3 with a pad byte (12), then data's header.
    const auto bytes = RiffWave({{"JUNK", "abcd"}, FormatChunk(2, 22050, 16), {"LIST", "abc"}, DataChunk({1, 2, 3, 4, 5, 6})});
    const LoopAudio::Pcm pcm = LoopAudio::Read(bytes);
    // The offset points at the first sample, past data's own 8-byte header: 12 + 12 + 24 + 12 + 8
    // = 68. Six 16-bit samples take 12 bytes, and at 4 bytes per stereo frame that makes 3 frames.
    EXPECT_EQ(pcm, (LoopAudio::Pcm{22050, 2, 16, 12 + 12 + 24 + 12 + 8, 3}));
    EXPECT_EQ(pcm.FrameBytes(), 4);
    EXPECT_DOUBLE_EQ(pcm.Duration(), 3.0 / 22050);
}

TEST(LoopAudioRead, LaterChunksOverwriteEarlierOnes)
{
    const auto bytes = RiffWave({FormatChunk(1, 8000, 16), DataChunk({1, 2, 3, 4}), FormatChunk(2, 11025, 8), DataChunk({1, 2, 3, 4, 5, 6}, 8)});
    const LoopAudio::Pcm pcm = LoopAudio::Read(bytes);
    // Format and data are each taken from their last chunk. Six 8-bit samples in stereo give 3
    // frames, and the offset is 84, inside the second data chunk; the first one takes up 16 bytes
    // on the way.
    EXPECT_EQ(pcm, (LoopAudio::Pcm{11025, 2, 8, 12 + 24 + 16 + 24 + 8, 3}));
}

TEST(LoopAudioRead, RefusesIncompleteOrTooShortSamples)
{
    struct Case {
        const char* Name;
        std::vector<std::uint8_t> Bytes;
        std::string Message;
    };
    // An empty message means the file is accepted, and two frames are the least that is. Mono
    // 16-bit needs a block align of 2, not 4; three 16-bit samples in stereo make one and a half
    // frames. An empty last data chunk replaces the earlier full one, so it gets the samples
    // sentence.
    const std::vector<Case> cases = {
        {"two frames", PcmWav({1, 2}), ""},
        {"block align not channels × bits / 8", RiffWave({FormatChunk(1, 8000, 16, 1, 4), DataChunk({1, 2, 3, 4})}), SamplesMessage},
        {"data not whole frames", PcmWav({1, 2, 3}, 2), SamplesMessage},
        {"one frame", PcmWav({1, 2}, 2), SamplesMessage},
        {"last data chunk empty", RiffWave({FormatChunk(1, 8000, 16), DataChunk({1, 2}), DataChunk({})}), SamplesMessage},
        {"Validate's own message", PcmWav({}), "WAV sin audio"},
    };
    for (const Case& c : cases) EXPECT_EQ(MessageOf<InvalidDataError>([&] { LoopAudio::Read(c.Bytes); }), c.Message) << c.Name;
}

TEST(LoopAudioKinds, SupportedAndRepeating)
{
    for (std::string_view kind : {"projectile", "explosion", "tombstone", "cannon", "sound"}) {
        EXPECT_TRUE(LoopAudio::Supported(kind)) << kind;
        EXPECT_FALSE(LoopAudio::Repeats(kind)) << kind;
    }
    for (std::string_view kind : {"engine", "wheel", "nitro"}) {
        EXPECT_TRUE(LoopAudio::Supported(kind)) << kind;
        EXPECT_TRUE(LoopAudio::Repeats(kind)) << kind;
    }
    // Kinds are matched with their case, so "Sound" is unknown, and an article without a kind is
    // neither supported nor repeating.
    for (std::optional<std::string_view> kind : {std::optional<std::string_view>("pack"), std::optional<std::string_view>("Sound"),
                                                 std::optional<std::string_view>()}) {
        EXPECT_FALSE(LoopAudio::Supported(kind));
        EXPECT_FALSE(LoopAudio::Repeats(kind));
    }
}

NativeArticle Article(std::optional<std::string> kind, JsonPtr audio)
{
    NativeArticle article;
    article.Kind = std::move(kind);
    article.Audio = std::move(audio);
    return article;
}

// A repeating kind loops whatever trimLoop says, even false. For "sound" only a JSON true counts,
// not the text "true" or the number 1, and for "cannon" even true is ignored.
TEST(LoopAudioKinds, PrepareLoopOnlyForRepeatingKindsOrATrueTrimLoop)
{
    struct Case {
        const char* Kind;
        JsonPtr TrimLoop;
        bool Loop;
    };
    Case cases[] = {
        {"sound", JsonNode::Boolean(true), true},
        {"sound", JsonNode::Boolean(false), false},
        {"sound", JsonNode::String("true"), false},
        {"sound", JsonNode::Number(1), false},
        {"sound", nullptr, false},
        {"engine", JsonNode::Boolean(false), true},
        {"nitro", nullptr, true},
        {"cannon", JsonNode::Boolean(true), false},
    };
    for (Case& c : cases) {
        JsonPtr audio = JsonNode::Object();
        // A null pointer in the table leaves the key out altogether, which tests a missing setting
        // and not a JSON null.
        if (c.TrimLoop) audio->Set("trimLoop", std::move(c.TrimLoop));
        EXPECT_EQ(LoopAudio::PrepareLoop(Article(c.Kind, std::move(audio))), c.Loop) << c.Kind;
    }
    EXPECT_FALSE(LoopAudio::PrepareLoop(Article("sound", nullptr)));
}

TEST(LoopAudioNumber, ReadsEveryWidthAndRefusesText)
{
    JsonPtr audio = JsonNode::Object();
    audio->Set("single", 0.1f).Set("double", 0.1).Set("integer", std::int32_t{3}).Set("null", nullptr);
    audio->Set("text", JsonNode::NumberFromText("0.1")).Set("object", JsonNode::Object()).Set("array", JsonNode::Array());
    audio->Set("string", "0.5").Set("boolean", true);
    // The fallback 9 differs from every stored value, so returning it by mistake would show. A
    // float is widened as it is, so 0.1f gives about 0.1000000015 and not 0.1.
    EXPECT_EQ(LoopAudio::Number(audio.get(), "single", 9), static_cast<double>(0.1f));
    EXPECT_EQ(LoopAudio::Number(audio.get(), "double", 9), 0.1);
    EXPECT_EQ(LoopAudio::Number(audio.get(), "text", 9), 0.1);
    EXPECT_EQ(LoopAudio::Number(audio.get(), "integer", 9), 3.0);
    // A value that is absent, null or a container counts as not set and gives the fallback, while
    // a string or a boolean is an error that names its key.
    for (const char* key : {"missing", "null", "object", "array"}) EXPECT_EQ(LoopAudio::Number(audio.get(), key, 0.25), 0.25) << key;
    EXPECT_EQ(LoopAudio::Number(nullptr, "single", 0.25), 0.25);
    for (std::string key : {"string", "boolean"})
        EXPECT_EQ(MessageOf<InvalidDataError>([&] { LoopAudio::Number(audio.get(), key, 0); }), "Número inválido: " + key);
}

// Settings belong to the WAV named in loopSource. The names must match exactly, case included, and
// a missing name on either side, or no audio node, means they do not apply.
TEST(LoopAudioApplies, OnlyForASupportedKindAndExactlyThatWav)
{
    const auto audio = [](const char* source) {
        JsonPtr node = JsonNode::Object();
        if (source) node->Set("loopSource", source);
        return node;
    };
    EXPECT_TRUE(LoopAudio::Applies(Article("sound", audio("a.wav")), "a.wav"));
    EXPECT_TRUE(LoopAudio::Applies(Article("wheel", audio("a.wav")), "a.wav"));
    EXPECT_FALSE(LoopAudio::Applies(Article("pack", audio("a.wav")), "a.wav"));
    EXPECT_FALSE(LoopAudio::Applies(Article(std::nullopt, audio("a.wav")), "a.wav"));
    EXPECT_FALSE(LoopAudio::Applies(Article("sound", audio("a.wav")), std::nullopt));
    EXPECT_FALSE(LoopAudio::Applies(Article("sound", audio("A.wav")), "a.wav"));
    EXPECT_FALSE(LoopAudio::Applies(Article("sound", audio("b.wav")), "a.wav"));
    EXPECT_FALSE(LoopAudio::Applies(Article("sound", audio(nullptr)), "a.wav"));
    EXPECT_FALSE(LoopAudio::Applies(Article("sound", nullptr), "a.wav"));
}

TEST(LoopAudioReset, RemovesOnlyTheTrimAndLoopKeys)
{
    JsonPtr untouched = JsonNode::Object();
    untouched->Set("tone", 120.0f).Set("duration", 1.0f);
    const std::string before = JsonWriter::Compact(untouched.get());
    LoopAudio::Reset(*untouched);
    // Comparing the serialised text also catches a key that was added or moved, not just one that
    // was lost.
    EXPECT_EQ(JsonWriter::Compact(untouched.get()), before);

    JsonPtr audio = JsonNode::Object();
    // The seven trim and loop keys are mixed in with tone and wave, so the reset has to pick them
    // out by name and leave the other two in their order.
    audio->Set("trimFadeOutMs", 5.0).Set("loopSource", "a.wav").Set("tone", 120.0f).Set("loopStart", 0.1).Set("loopEnd", 0.9);
    audio->Set("loopFadeMs", 3.0).Set("trimLoop", true).Set("trimFadeInMs", 4.0).Set("wave", 1.0f);
    LoopAudio::Reset(*audio);
    EXPECT_EQ(JsonWriter::Compact(audio.get()), "{\"tone\":120,\"wave\":1}");
}

} // namespace
} // namespace kitmoor
