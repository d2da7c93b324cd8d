/*
 * Turns queued feedback cues and the vehicle's state into one-shot voices, looping sounds and
 * gamepad rumble. The constructor checks the manifest against the catalog, then Load fills the
 * clips and loops and turns sound on. Each Update drains the queue, places each cue that passes
 * the filter by distance and direction, plays it as a voice, retunes the loops and finally sets
 * the motors. A device failure on the way empties the clips, loops and voices and clears enabled_,
 * after which sound calls return early while rumble goes on working.
 */
#include "shared/render/GameAudio.h"

#include "core/Vehicle.h"
#include "framework/audio/SoundEffect.h"
#include "framework/audio/SoundEffectInstance.h"
#include "framework/input/GamePad.h"
#include "framework/math/MathHelper.h"
#include "network/WireProtocol.h"
#include "shared/catalog/CatalogData.h"
#include "shared/match/FeedbackQueue.h"
#include "shared/render/VehicleAudioClips.h"
#include "support/Culture.h"
#include "support/ErrorKinds.h"
#include "support/Errors.h"
#include "support/Files.h"
#include "support/Numbers.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>

namespace kitmoor {

namespace {

constexpr std::string_view ManifestSchema = "vokra-spyre-audio@1";

// The fold tries one cast per listed type, so errors derived from a listed type match as well.
template <typename... Kinds>
bool IsAny(const std::exception& failure)
{
    return ((dynamic_cast<const Kinds*>(&failure) != nullptr) || ...);
}

// A device that went away or a source in a bad state: the player goes silent instead of failing.
bool DeviceFailure(const std::exception& failure) { return IsAny<NoAudioHardwareError, InvalidOperationError>(failure); }

// Loading also forgives unreadable or malformed sound files, whereas a frame forgives device
// failures only.
bool LoadFailure(const std::exception& failure)
{
    return IsAny<NoAudioHardwareError, InvalidOperationError, IoError, InvalidDataError>(failure);
}

// While silencing, one broken source must not keep the others playing.
template <typename Action>
void Quietly(Action action)
{
    try {
        action();
    } catch (const std::exception& failure) {
        if (!DeviceFailure(failure)) throw;
    }
}

// Pitch is counted in octaves: a ratio of 1.5 gives about 0.58, 0.5 gives -1, and a ratio of 4 is
// held at 1.
float Pitch(float rate, float baseRate) { return MathHelper::Clamp(std::log2(rate / baseRate), -1.0f, 1.0f); }

// A NaN rate fails the comparisons and 0 / 0 fails the last test, while 1 / 0 is infinite and
// passes.
bool HasPitch(float rate, float baseRate) { return rate >= 0.0f && baseRate >= 0.0f && !std::isnan(rate / baseRate); }

std::shared_ptr<SoundEffect> LoadSound(const std::filesystem::path& path)
{
    const std::vector<std::uint8_t> bytes = Files::ReadAllBytes(path);
    std::istringstream stream(std::string(bytes.begin(), bytes.end()));
    return SoundEffect::FromStream(stream);
}

} // namespace

std::string GameAudio::Clip::ToString() const
{
    const Culture& culture = Culture::Current();
    return std::string("Clip { Sound = ") + (Sound ? "SoundEffect" : "") +
           ", Volume = " + Numbers::RoundTrip(Volume, culture) + ", Rate = " + Numbers::RoundTrip(Rate, culture) +
           ", BaseRate = " + Numbers::RoundTrip(BaseRate, culture) + " }";
}

std::string GameAudio::Voice::ToString() const
{
    return std::string("Voice { Instance = ") + (Instance ? "SoundEffectInstance" : "") + ", Key = " + Key + " }";
}

// Without a catalog from the caller, a local one is built that lives only until the constructor
// ends.
GameAudio::GameAudio(std::optional<AudioPreferences> preferences, const CatalogData* data, bool secondary)
    : preferences_(preferences ? std::move(*preferences) : AudioPreferences::Load()), secondary_(secondary)
{
    std::optional<CatalogData> shipped;
    if (data == nullptr) data = &shipped.emplace();
    if (!data->AudioManifest) throw InvalidDataError("Missing audio manifest");
    const JsonNode& manifest = *data->AudioManifest;
    const std::optional<std::string> schema = WireProtocol::S(&manifest, "schema", std::nullopt);
    const std::optional<std::string> vehicleId = WireProtocol::S(&manifest, "vehicleId", std::nullopt);
    // A missing release matches no catalog.
    const double release = WireProtocol::N(&manifest, "release", std::numeric_limits<double>::quiet_NaN());
    if (schema != ManifestSchema || vehicleId != data->VehicleId || release != data->ReleaseNumber)
        throw InvalidDataError("Audio schema");
    // EngineRate reads the engine node through a pointer into this manifest in later frames, so
    // the manifest has to outlive the local catalog.
    manifest_ = data->AudioManifest;

    // The checks above throw to the caller, since a manifest for another vehicle or release is a
    // wrong input; from here on a load failure only leaves the player silent.
    try {
        Load(manifest, *data);
    } catch (const std::exception& failure) {
        if (!LoadFailure(failure)) throw;
        Disable(failure);
    }
}

GameAudio::~GameAudio()
{
    try {
        Dispose();
    } catch (...) {
        // Nothing can be reported from here; the instances release themselves.
    }
}

void GameAudio::Load(const JsonNode& manifest, const CatalogData& data)
{
    engine_ = manifest.Get("engine");
    // A malformed engine object would otherwise fail in every frame: refuse it here, once.
    EngineRate(engine_, 0.0f, true);

    // A manifest without sounds still has the synthesised clips.
    if (const JsonNode* sounds = manifest.Get("sounds")) {
        for (const JsonMember& member : sounds->Members()) {
            // The synthesised jump clip takes this name below, so the file is not even read. An
            // entry named body-impact is read, but its clip is replaced there.
            if (member.Name == "jump") continue;
            const JsonNode* entry = member.Value.get();
            std::shared_ptr<SoundEffect> sound = LoadSound(data.AudioAssetPath(WireProtocol::S(entry, "file", "")));
            const Clip clip{sound, static_cast<float>(WireProtocol::N(entry, "volume", 1.0)),
                            static_cast<float>(WireProtocol::N(entry, "rate", 1.0)),
                            static_cast<float>(WireProtocol::N(entry, "baseRate", 1.0))};
            // A negative rate or 0 / 0 has no pitch: refused here rather than failing every cue. A rate
            // or base rate of 0 is an infinite ratio, which the pitch clamps to an octave.
            if (!HasPitch(clip.Rate, clip.BaseRate)) throw InvalidDataError("Invalid audio rate: " + member.Name);
            clips_.insert_or_assign(member.Name, clip);
            // A looping sound stays in clips_ too, because Loop takes its volume and base rate
            // from there.
            if (WireProtocol::B(entry, "loop")) {
                std::shared_ptr<SoundEffectInstance> loop = sound->CreateInstance();
                loop->SetIsLooped(true);
                loops_.insert_or_assign(member.Name, std::move(loop));
            }
        }
    }

    for (const bool jump : {true, false}) {
        auto sound = std::make_shared<SoundEffect>(VehicleAudioClips::Pcm(jump), VehicleAudioClips::SampleRate,
                                                   AudioChannels::Mono);
        clips_.insert_or_assign(jump ? "jump" : "body-impact", Clip{std::move(sound), 1.0f, 1.0f, 1.0f});
    }

    // Set last, so a throw halfway through leaves the player off and Disable clears the partly
    // filled maps.
    enabled_ = true;
    std::cout << "AUDIO_READY: " << clips_.size() << " PCM clips; " << loops_.size() << " loops; maximum "
              << VoiceCap() << " transient voices." << std::endl;
}

// Leaves enabled_ false with empty maps, so Play and Loop return at once in later frames.
void GameAudio::Disable(const std::exception& failure)
{
    DisposeAudio();
    std::cout << "AUDIO_DISABLED: " << ErrorKinds::Name(failure) << std::endl;
}

void GameAudio::Update(FeedbackQueue& queue, const Vehicle& vehicle, bool active, Vector3 listenerRight, double time,
                       bool engineOn, bool rumbleOn, std::optional<Vector3> listenerPosition, const CueFilter& cueFilter)
{
    // Cues that arrive while inactive are dropped, or they would all sound together on return.
    if (!active) {
        queue.Clear();
        Stop();
        return;
    }
    try {
        // Without a listener position the vehicle is the ear, which puts its own loops at distance
        // 0, centred and at full gain.
        UpdateSound(queue, vehicle, listenerRight, time, rumbleOn, listenerPosition.value_or(vehicle.Position),
                    cueFilter, engineOn);
    } catch (const std::exception& failure) {
        if (!DeviceFailure(failure)) throw;
        Disable(failure);
    }
    // Reached after a sound failure as well, so losing the audio device does not end the rumble.
    const bool running = engineOn && !vehicle.Disabled;
    const RumbleLevel level =
        rumble_.Value(time, rumbleOn && preferences_.Vibration, vehicle.Boosting && running, vehicle.ForwardSpeed,
                      running && vehicle.OnWheels ? vehicle.Skid : 0.0f);
    SetMotors(level.Low, level.High);
}

void GameAudio::UpdateSound(FeedbackQueue& queue, const Vehicle& vehicle, Vector3 listenerRight, double time,
                            bool rumbleOn, Vector3 listener, const CueFilter& cueFilter, bool engineOn)
{
    // Newest first, so erasing never skips a voice.
    for (std::size_t i = voices_.size(); i-- > 0;) {
        if (voices_[i].Instance->State() != SoundState::Stopped) continue;
        // The copy holds the instance through the erase, so it can still be disposed afterwards.
        const Voice ended = voices_[i];
        voices_.erase(voices_.begin() + static_cast<std::ptrdiff_t>(i));
        ended.Instance->Dispose();
    }
    // Voices already sounding are cut at once when the player is muted. A failing stop is not
    // swallowed here but reaches Update, which disables the sound.
    if (preferences_.Muted || preferences_.Volume <= 0.0f) ReleaseVoices(false);

    // The queue is drained even when sound is off, so cues do not pile up and local ones still
    // rumble. The pulse comes before the filter, so a cue that is filtered out can still be felt.
    while (const std::optional<FeedbackCue> cue = queue.TryDequeue()) {
        if (cue->Local && rumbleOn && preferences_.Vibration) rumble_.Pulse(cue->Kind, time);
        if (cueFilter && !cueFilter(*cue)) continue;
        // A secondary player hears local cues by position too, instead of centred at full gain.
        Placement placement = Spatial(cue->Local && !secondary_, cue->Position, listener, listenerRight);
        placement.Gain *= cue->Gain;
        PlayCue(cue->Kind, placement);
    }

    // A silent player has no loops to tune.
    if (!enabled_) return;
    const bool running = engineOn && !vehicle.Disabled;
    const Placement placement = Spatial(!secondary_, vehicle.Position, listener, listenerRight);
    const float base = placement.Gain * (secondary_ ? SecondaryLoopGain : 1.0f);
    // At speed 12 the share is 0.5 and the engine plays at 0.72 + 0.14 = 0.86 of its gain; from 24
    // on it is at full gain. A gain of 0 makes Loop stop the sound.
    const float speedShare = std::min(std::fabs(vehicle.ForwardSpeed) / 24.0f, 1.0f);
    Loop("engine", running ? base * (0.72f + 0.28f * speedShare) : 0.0f,
         EngineRate(engine_, vehicle.ForwardSpeed, vehicle.Boosting), placement.Pan);
    Loop("nitro", running && vehicle.Boosting ? base : 0.0f, 1.0f, placement.Pan);
    Loop("skid", running && vehicle.OnWheels ? base * MathHelper::Clamp(vehicle.Skid, 0.0f, 1.0f) : 0.0f, 1.0f,
         placement.Pan);
}

// Fire starts two voices and so can push out two older ones. Shockwave has no sound of its own,
// and the missing default lets the compiler point out a kind without a case.
void GameAudio::PlayCue(FeedbackKind kind, Placement placement)
{
    const auto play = [&](std::string_view name) { Play(name, placement.Gain, placement.Pan); };
    switch (kind) {
    case FeedbackKind::Fire:
        play("fire");
        play("travel");
        break;
    case FeedbackKind::Impact:
    case FeedbackKind::Shield: play("impact"); break;
    case FeedbackKind::Explosion: play("explosion"); break;
    case FeedbackKind::Tombstone: play("tombstone"); break;
    case FeedbackKind::Pickup: play("pickup"); break;
    case FeedbackKind::Activate: play("activate"); break;
    case FeedbackKind::Shockwave: break;
    case FeedbackKind::Jump: play("jump"); break;
    case FeedbackKind::BodyImpact: play("body-impact"); break;
    }
}

void GameAudio::Play(std::string_view name, float gain, float pan)
{
    if (!enabled_ || preferences_.Muted) return;
    const float channel = preferences_.Gain(name);
    // Inaudible cues leave before the cap is looked at, so they do not push out a voice that can
    // be heard.
    if (channel <= 0.0f || gain < 0.001f) return;
    const auto found = clips_.find(name);
    if (found == clips_.end()) return;
    const Clip& clip = found->second;

    // New voices go to the back, so the front one is the oldest. It is stopped before the new
    // instance is created, which keeps the count within the cap.
    if (voices_.size() >= VoiceCap()) {
        const Voice oldest = voices_.front();
        voices_.pop_front();
        oldest.Instance->Stop();
        oldest.Instance->Dispose();
    }

    const std::shared_ptr<SoundEffectInstance> instance = clip.Sound->CreateInstance();
    // Until it is in voices_ nothing else would dispose of the instance, so a failure in between
    // has to do it here.
    try {
        instance->SetVolume(MathHelper::Clamp(channel * Mix * clip.Volume * gain, 0.0f, 1.0f));
        instance->SetPan(pan);
        instance->SetPitch(Pitch(clip.Rate, clip.BaseRate));
        instance->Play();
    } catch (...) {
        instance->Dispose();
        throw;
    }
    voices_.push_back(Voice{instance, std::string(name)});
    ++playedCount_;
    peakVoices_ = std::max(peakVoices_, voices_.size());
}

void GameAudio::Loop(std::string_view name, float gain, float rate, float pan)
{
    if (!enabled_) return;
    const auto found = loops_.find(name);
    if (found == loops_.end()) return;
    SoundEffectInstance& loop = *found->second;
    const float channel = preferences_.Gain(name);
    const auto clip = clips_.find(name);
    if (gain > 0.0001f && !preferences_.Muted && channel > 0.0f && clip != clips_.end()) {
        // The product of the user's channel level, the mix, the clip's volume and the placement
        // may exceed 1, hence the clamp.
        loop.SetVolume(MathHelper::Clamp(channel * Mix * clip->second.Volume * gain, 0.0f, 1.0f));
        loop.SetPitch(Pitch(rate, clip->second.BaseRate));
        loop.SetPan(pan);
        // A loop that is already playing is only retuned; starting it again in each frame would be
        // wrong for a continuous sound.
        if (loop.State() != SoundState::Playing) loop.Play();
    } else {
        // Stopped rather than paused, so it starts from the beginning when next heard.
        loop.Stop();
    }
}

// Gain falls with the square of nearness: at half the hearing distance near is 0.5 and the gain
// 0.25, and it reaches 0 smoothly at the limit. listenerRight should have unit length for the pan
// to be in proportion.
GameAudio::Placement GameAudio::Spatial(bool local, Vector3 source, Vector3 listener, Vector3 listenerRight)
{
    if (local) return {1.0f, 0.0f};
    const float distance = Vector3::Distance(listener, source);
    if (distance >= HearingDistance) return {0.0f, 0.0f};
    const float near = 1.0f - distance / HearingDistance;
    // A source straight to the right gets the full PanWidth, one ahead or behind gets 0. Closer
    // than 0.001 there is no usable direction, so the sound stays centred.
    const float pan = distance > 0.001f
                          ? PanWidth * MathHelper::Clamp(Vector3::Dot((source - listener) / distance, listenerRight),
                                                         -1.0f, 1.0f)
                          : 0.0f;
    return {near * near, pan};
}

float GameAudio::EngineRate(const JsonNode* engine, float speed, bool boosting)
{
    const auto value = [engine](std::string_view name, double fallback) {
        return static_cast<float>(WireProtocol::N(engine, name, fallback));
    };
    const float idle = value("sampleIdleRate", 1.0);
    const float perSpeed = value("sampleSpeedRate", 0.04);
    const float boost = value("sampleBoostRate", 0.35);
    // Reversing sounds like driving forwards at the same speed. With the fallback values, speed 20
    // under boost gives 1 + 0.8 + 0.35 = 2.15, which Pitch then limits to one octave for a base
    // rate of 1.
    return MathHelper::Clamp(idle + perSpeed * std::fabs(speed) + (boosting ? boost : 0.0f), 0.35f, 3.0f);
}

// The quiet form is for shutting down, where the remaining voices must still be stopped after a
// device failure; the other form lets the first failure through.
void GameAudio::ReleaseVoices(bool quietly)
{
    while (!voices_.empty()) {
        // Out of the list first: a failing stop still drops the voice, whose instance then releases itself.
        const Voice voice = voices_.front();
        voices_.pop_front();
        if (quietly)
            Quietly([&] { voice.Instance->Stop(); });
        else
            voice.Instance->Stop();
        voice.Instance->Dispose();
    }
}

// Clips and loops stay loaded, so the next active Update can start them again without reading
// files.
void GameAudio::Stop()
{
    rumble_.Stop();
    SetMotors(0.0f, 0.0f);
    ReleaseVoices(true);
    for (const auto& [name, loop] : loops_) Quietly([&] { loop->Stop(); });
}

// Voices and loops are instances made from the clips' sounds, so they are disposed of before the
// sounds.
void GameAudio::DisposeAudio()
{
    enabled_ = false;
    ReleaseVoices(true);
    for (const auto& [name, loop] : loops_) loop->Dispose();
    loops_.clear();
    for (const auto& [name, clip] : clips_) clip.Sound->Dispose();
    clips_.clear();
}

// May run twice, as the destructor calls it again after an explicit call: the second run finds
// empty containers and only sets the motors to zero once more.
void GameAudio::Dispose()
{
    Stop();
    DisposeAudio();
}

void GameAudio::SetMotors(float low, float high)
{
    // The motors of the first gamepad belong to the primary player; a secondary one writing zeros
    // would cut off its rumble.
    if (secondary_) return;
    motors_ = {low, high};
    try {
        const bool accepted = GamePad::SetVibration(PlayerIndex::One, MathHelper::Clamp(low, 0.0f, 1.0f),
                                                    MathHelper::Clamp(high, 0.0f, 1.0f), 0.0f, 0.0f);
        // A refused non-zero level drops the running rumble and records the motors as still. A
        // refused zero needs nothing, since motors_ already says so.
        if (!accepted && (low != 0.0f || high != 0.0f)) {
            rumble_.Stop();
            motors_ = {};
        }
    } catch (const std::exception&) {
        rumble_.Stop();
        motors_ = {};
    }
}

int GameAudio::ActiveLoops() const
{
    return static_cast<int>(std::count_if(loops_.begin(), loops_.end(), [](const auto& entry) {
        return entry.second->State() == SoundState::Playing;
    }));
}

} // namespace kitmoor
