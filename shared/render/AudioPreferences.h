#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kitmoor {

// The game's sound, control and display settings, read from the game's own per-user file; this
// program never writes it.
struct AudioPreferences {
    std::string Language = "es";
    bool Muted = false;
    bool Vibration = true;
    float Volume = 1.0f;
    float MusicVolume = 0.7f;
    float EngineVolume = 1.0f;
    float EffectsVolume = 1.0f;
    float MouseSensitivity = 1.0f;
    bool InvertMouseY = false;
    int RenderQuality = 2;
    bool Antialiasing = true;
    bool Fullscreen = false;
    int SkyQuality = 0;

    // "audio.json" in "VokraSpyreMonoGame" under the per-user application-data folder.
    static std::filesystem::path DefaultFile();
    // Never fails: whatever cannot be read keeps its default.
    static AudioPreferences Load(std::optional<std::filesystem::path> path = std::nullopt);

    void Normalize();
    // 0 when muted; the engine channel uses the engine volume, every other channel the effects volume.
    float Gain(std::string_view channel) const;
};

} // namespace kitmoor
