/*
 * Reads the player's sound, control and display settings from a JSON file and brings them into
 * usable ranges. Load fills a default-built object field by field inside one try block, then runs
 * Normalize whether or not the read got to the end. Gain works on the result and combines the
 * master volume with the volume of one channel.
 */
#include "shared/render/AudioPreferences.h"

#include "network/WireProtocol.h"
#include "shared/ui/GameText.h"
#include "support/AppData.h"
#include "support/Files.h"
#include "support/JsonReader.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace kitmoor {

namespace {

// std::clamp would let NaN through, so anything not finite takes the fallback instead.
float Unit(float value, float fallback) { return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : fallback; }

bool Absent(const JsonNode& document, std::string_view name)
{
    // A JSON null member reads as a null node.
    return document.Get(name) == nullptr;
}

int Level(const JsonNode& document, std::string_view name, double fallback)
{
    // Limiting happens while the value is still a double, so a huge number cannot overflow the
    // int; 1.9 is cut to 1.
    return static_cast<int>(std::clamp(WireProtocol::N(&document, name, fallback), 0.0, 2.0));
}

} // namespace

std::filesystem::path AudioPreferences::DefaultFile()
{
    return AppData::Folder() / "VokraSpyreMonoGame" / "audio.json";
}

AudioPreferences AudioPreferences::Load(std::optional<std::filesystem::path> path)
{
    AudioPreferences preferences;
    try {
        // An exception part of the way down keeps the fields already assigned, so the order of the
        // reads decides what survives.
        const JsonPtr document = JsonReader::Parse(Files::ReadAllText(path ? *path : DefaultFile()));
        const JsonNode& d = *document;
        const auto number = [&d](std::string_view name, double fallback) {
            return static_cast<float>(WireProtocol::N(&d, name, fallback));
        };
        preferences.Language = GameText::Normalize(WireProtocol::S(&d, "language", std::nullopt));
        preferences.Muted = WireProtocol::B(&d, "muted");
        // A missing or null member counts as on, matching the field's default; only a value that
        // is present can switch it off.
        preferences.Vibration = Absent(d, "vibration") || WireProtocol::B(&d, "vibration");
        preferences.Volume = number("volume", 1);
        preferences.MusicVolume = number("musicVolume", 0.7);
        preferences.EngineVolume = number("engineVolume", 1);
        preferences.EffectsVolume = number("effectsVolume", 1);
        preferences.MouseSensitivity = number("mouseSensitivity", 1);
        preferences.InvertMouseY = WireProtocol::B(&d, "invertMouseY");
        preferences.RenderQuality = Level(d, "renderQuality", 2);
        preferences.Antialiasing = Absent(d, "antialiasing") || WireProtocol::B(&d, "antialiasing");
        preferences.Fullscreen = WireProtocol::B(&d, "fullscreen");
        preferences.SkyQuality = Level(d, "skyQuality", 0);
    } catch (const std::exception&) {
        // A missing or broken file leaves the rest at the defaults, quietly.
    }
    // This stays outside the try so that a partly read object is brought into range too.
    preferences.Normalize();
    return preferences;
}

void AudioPreferences::Normalize()
{
    Language = GameText::Normalize(Language);
    Volume = Unit(Volume, 1.0f);
    EngineVolume = Unit(EngineVolume, 1.0f);
    EffectsVolume = Unit(EffectsVolume, 1.0f);
    MusicVolume = Unit(MusicVolume, 0.7f);
    MouseSensitivity = std::isfinite(MouseSensitivity) ? std::clamp(MouseSensitivity, 0.25f, 2.0f) : 1.0f;
    SkyQuality = std::clamp(SkyQuality, 0, 2);
    RenderQuality = std::clamp(RenderQuality, 0, 2);
}

float AudioPreferences::Gain(std::string_view channel) const
{
    if (Muted) return 0.0f;
    // Volume 0.5 with EngineVolume 0.5 gives 0.25. MusicVolume takes no part here.
    return channel == "engine" ? Volume * EngineVolume : Volume * EffectsVolume;
}

} // namespace kitmoor
