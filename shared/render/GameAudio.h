#pragma once

#include "framework/math/Vector2.h"
#include "framework/math/Vector3.h"
#include "shared/match/FeedbackCue.h"
#include "shared/match/RumbleState.h"
#include "shared/render/AudioPreferences.h"
#include "support/JsonNode.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kitmoor {

class CatalogData;
class FeedbackQueue;
class SoundEffect;
class SoundEffectInstance;
class Vehicle;

// The sound player of one car: one-shot voices for the simulation's feedback cues, the engine,
// nitro and skid loops, and game-pad rumble. Without a usable audio device it stays silent.
class GameAudio {
public:
    static constexpr std::size_t PrimaryVoices = 16;
    static constexpr std::size_t SecondaryVoices = 4;
    static constexpr float Mix = 0.24f;
    static constexpr float HearingDistance = 48.0f;
    static constexpr float PanWidth = 0.85f;
    static constexpr float SecondaryLoopGain = 0.35f;

    struct Clip {
        std::shared_ptr<SoundEffect> Sound;
        float Volume = 1.0f;
        float Rate = 1.0f;
        float BaseRate = 1.0f;

        bool operator==(const Clip&) const = default;
        // "Clip { Sound = SoundEffect, Volume = 1, Rate = 1, BaseRate = 1 }".
        std::string ToString() const;
    };

    struct Voice {
        std::shared_ptr<SoundEffectInstance> Instance;
        std::string Key;

        bool operator==(const Voice&) const = default;
        // "Voice { Instance = SoundEffectInstance, Key = fire }".
        std::string ToString() const;
    };

    struct Placement {
        float Gain = 0.0f;
        float Pan = 0.0f;

        bool operator==(const Placement&) const = default;
    };

    using CueFilter = std::function<bool(const FeedbackCue&)>;

    // No preferences reads the user's file; no catalog data reads the shipped one. A missing manifest
    // or one of another car or release is an InvalidDataError; a missing device or a bad sound file
    // leaves a disabled player and an "AUDIO_DISABLED: " line.
    GameAudio(std::optional<AudioPreferences> preferences, const CatalogData* data, bool secondary);
    ~GameAudio();
    GameAudio(const GameAudio&) = delete;
    GameAudio& operator=(const GameAudio&) = delete;

    // One frame: turns the queued cues into voices and rumble pulses and keeps the loops in step
    // with the car. No listener position hears from the car itself.
    void Update(FeedbackQueue& queue, const Vehicle& vehicle, bool active, Vector3 listenerRight, double time,
                bool engineOn, bool rumbleOn, std::optional<Vector3> listenerPosition = std::nullopt,
                const CueFilter& cueFilter = {});

    // Starts a one-shot voice; the oldest is stopped when the pool is full.
    void Play(std::string_view name, float gain, float pan);
    // Retunes a loop, starting it when audible and stopping it when not.
    void Loop(std::string_view name, float gain, float rate, float pan);

    static Placement Spatial(bool local, Vector3 source, Vector3 listener, Vector3 listenerRight);
    // The engine loop's playback rate; a missing engine object or member takes the defaults.
    static float EngineRate(const JsonNode* engine, float speed, bool boosting);

    // Silences every voice, loop and motor; the player stays usable.
    void Stop();
    // Releases every sound and disables the player for good.
    void DisposeAudio();
    void Dispose();

    // Sends rumble to the first game pad; a secondary player never rumbles.
    void SetMotors(float low, float high);

    int ActiveLoops() const;
    bool Enabled() const { return enabled_; }
    bool Secondary() const { return secondary_; }
    std::int64_t PlayedCount() const { return playedCount_; }
    std::size_t PeakVoices() const { return peakVoices_; }
    Vector2 Motors() const { return motors_; }
    std::size_t VoiceCap() const { return secondary_ ? SecondaryVoices : PrimaryVoices; }
    const std::map<std::string, Clip, std::less<>>& Clips() const { return clips_; }
    // Oldest first.
    const std::deque<Voice>& Voices() const { return voices_; }
    const std::map<std::string, std::shared_ptr<SoundEffectInstance>, std::less<>>& Loops() const { return loops_; }
    const RumbleState& Rumble() const { return rumble_; }

private:
    void Load(const JsonNode& manifest, const CatalogData& data);
    void Disable(const std::exception& failure);
    void UpdateSound(FeedbackQueue& queue, const Vehicle& vehicle, Vector3 listenerRight, double time, bool rumbleOn,
                     Vector3 listener, const CueFilter& cueFilter, bool engineOn);
    void PlayCue(FeedbackKind kind, Placement placement);
    // Quietly: a voice that fails to stop is released all the same.
    void ReleaseVoices(bool quietly);

    std::map<std::string, Clip, std::less<>> clips_;
    std::deque<Voice> voices_;
    std::map<std::string, std::shared_ptr<SoundEffectInstance>, std::less<>> loops_;
    RumbleState rumble_;
    // Keeps the engine object alive.
    std::shared_ptr<const JsonNode> manifest_;
    const JsonNode* engine_ = nullptr;
    AudioPreferences preferences_;
    bool secondary_;
    bool enabled_ = false;
    std::int64_t playedCount_ = 0;
    std::size_t peakVoices_ = 0;
    Vector2 motors_;
};

} // namespace kitmoor
