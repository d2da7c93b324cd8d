/*
 * Checks how AudioPreferences::Load turns a JSON file into settings, including absent,
 * out-of-range and broken input, and how Gain combines the volumes. FromText puts the text in a
 * temporary file so that the loading tests go through the same path as a real file.
 */
#include "shared/render/AudioPreferences.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kitmoor {
namespace {

AudioPreferences FromText(const std::string& text)
{
    testing::TempFolder folder;
    const auto path = folder.Path() / "audio.json";
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before Load opens it.
    std::ofstream(path) << text;
    return AudioPreferences::Load(path);
}

TEST(AudioPreferences, MissingFileGivesDefaults)
{
    testing::TempFolder folder;
    const AudioPreferences p = AudioPreferences::Load(folder.Path() / "none.json");
    EXPECT_EQ(p.Language, "es");
    EXPECT_FALSE(p.Muted);
    EXPECT_TRUE(p.Vibration);
    EXPECT_EQ(p.MusicVolume, 0.7f);
    EXPECT_EQ(p.RenderQuality, 2);
    EXPECT_TRUE(p.Antialiasing);
}

TEST(AudioPreferences, ValuesAreNormalised)
{
    // Numbers are clamped or cut, not rejected: volume 3 becomes 1 and quality 1.9 becomes 1, not
    // 2. A null keeps the default, and the unknown key does not stop the rest.
    const AudioPreferences p = FromText(R"({"language":"en-GB","volume":3,"mouseSensitivity":0.1,
        "renderQuality":1.9,"skyQuality":-4,"vibration":null,"antialiasing":false,"invertMouseY":true,"other":1})");
    EXPECT_EQ(p.Language, "en");
    EXPECT_EQ(p.Volume, 1.0f);
    EXPECT_EQ(p.MouseSensitivity, 0.25f);
    EXPECT_EQ(p.RenderQuality, 1);
    EXPECT_EQ(p.SkyQuality, 0);
    EXPECT_TRUE(p.Vibration);
    EXPECT_FALSE(p.Antialiasing);
    EXPECT_TRUE(p.InvertMouseY);
}

TEST(AudioPreferences, FailureKeepsWhatWasReadBefore)
{
    // "muted" is read before the engine volume, the string volume fails the rest.
    const AudioPreferences p = FromText(R"({"muted":true,"volume":0.5,"engineVolume":"loud","fullscreen":true})");
    EXPECT_TRUE(p.Muted);
    EXPECT_EQ(p.Volume, 0.5f);
    EXPECT_EQ(p.EngineVolume, 1.0f);
    EXPECT_FALSE(p.Fullscreen);
    EXPECT_EQ(FromText("{not json").Language, "es");
}

TEST(AudioPreferences, GainByChannel)
{
    AudioPreferences p;
    p.Volume = 0.5f;
    p.EngineVolume = 0.5f;
    p.EffectsVolume = 0.8f;
    // The master volume multiplies the channel's own: 0.5 * 0.5 for the engine and 0.5 * 0.8 for
    // the skid.
    EXPECT_EQ(p.Gain("engine"), 0.25f);
    EXPECT_EQ(p.Gain("skid"), 0.4f);
    p.Muted = true;
    EXPECT_EQ(p.Gain("engine"), 0.0f);
    EXPECT_EQ(p.Gain("fire"), 0.0f);
}

} // namespace
} // namespace kitmoor
