/*
 * Plays the preview sound of the equipment being auditioned. The constructor takes the sound key
 * from the audition, finds its entry in the audio manifest and loads a voice; Update then retunes
 * that voice from the audition's speed and effects. An expected audio failure is stored in error_
 * and the voice is dropped, after which Update does nothing. An audition without a sound key stays
 * silent and reports no error.
 */
#include "editor/vehicle/EquipmentAudio.h"

#include "editor/vehicle/EquipmentAudition.h"
#include "framework/audio/SoundEffect.h"
#include "framework/audio/SoundEffectInstance.h"
#include "framework/math/MathHelper.h"
#include "network/WireProtocol.h"
#include "shared/render/GameAudio.h"
#include "support/Errors.h"
#include "support/Files.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <utility>

namespace kitmoor {

namespace {

constexpr std::string_view LoadFailure = "No se pudo reproducir el sonido: ";
constexpr std::string_view NoPreviewSound = "Este artículo no tiene sonido de vista previa.";
constexpr std::string_view PlayFailure = "Audio no disponible: ";

// Tests the failure against the listed types, derived ones included. This lets one handler keep
// the expected kinds and rethrow the rest unchanged.
template <typename... Kinds>
bool IsAny(const std::exception& failure)
{
    return ((dynamic_cast<const Kinds*>(&failure) != nullptr) || ...);
}

} // namespace

EquipmentAudio::EquipmentAudio(const EquipmentAudition& audition, const CatalogData& data,
                               AudioPreferences preferences)
    : manifest_(data.AudioManifest), preferences_(std::move(preferences))
{
    if (const auto key = audition.SoundKey()) key_ = std::string(*key);
    if (!key_) return;
    try {
        const JsonNode* sounds = manifest_ ? manifest_->Get("sounds") : nullptr;
        const JsonNode* entry = sounds && sounds->IsObject() ? sounds->Get(*key_) : nullptr;
        // A missing manifest, a sounds node that is not an object and an unknown key all end here,
        // with a message and no voice.
        if (!entry) {
            error_ = std::string(LoadFailure) + std::string(NoPreviewSound);
            return;
        }
        Load(*entry, data);
    } catch (const std::exception& failure) {
        // A bad WAV or a refused asset name is invalid data: the preview runs on silently.
        if (!IsAny<IoError, InvalidOperationError, NoAudioHardwareError, InvalidDataError>(failure)) throw;
        error_ = std::string(LoadFailure) + failure.what();
        // The sound may exist without a voice here, if creating the voice failed, so Dispose
        // checks the two separately.
        Dispose();
    }
}

EquipmentAudio::~EquipmentAudio()
{
    try {
        Dispose();
    } catch (...) {
        // Nothing can be reported from here; the voice releases itself.
    }
}

void EquipmentAudio::Load(const JsonNode& entry, const CatalogData& data)
{
    const std::vector<std::uint8_t> bytes = Files::ReadAllBytes(data.AudioAssetPath(WireProtocol::S(&entry, "file", "")));
    std::istringstream stream(std::string(bytes.begin(), bytes.end()));
    sound_ = SoundEffect::FromStream(stream);
    instance_ = sound_->CreateInstance();
    // An explosion is a single burst that Tune starts again; other sounds loop until stopped.
    instance_->SetIsLooped(*key_ != "explosion");
    volume_ = static_cast<float>(WireProtocol::N(&entry, "volume", 1.0));
    rate_ = static_cast<float>(WireProtocol::N(&entry, "rate", 1.0));
    baseRate_ = static_cast<float>(WireProtocol::N(&entry, "baseRate", 1.0));
}

bool EquipmentAudio::Playing() const { return instance_ && instance_->State() == SoundState::Playing; }

void EquipmentAudio::Update(const EquipmentAudition& audition)
{
    if (!instance_ || !key_) return;
    try {
        Tune(audition);
    } catch (const std::exception& failure) {
        if (!IsAny<InvalidOperationError, NoAudioHardwareError>(failure)) throw;
        error_ = std::string(PlayFailure) + failure.what();
        Dispose();
    }
}

void EquipmentAudio::Tune(const EquipmentAudition& audition)
{
    const bool engine = *key_ == "engine";
    const float gain = preferences_.Gain(*key_);
    // Written as a negated comparison, so a gain that is not a number also silences the voice.
    // lastBurst_ is not updated here, so an elimination counted while muted is heard once when
    // sound returns.
    if (!audition.Playing() || !(gain > 0.0f)) return instance_->Stop();

    const float speed = audition.Speed();
    const float rate =
        engine ? GameAudio::EngineRate(manifest_ ? manifest_->Get("engine") : nullptr, speed, false) : rate_;
    // Pitch is in octaves: a rate of 2 over a base of 1 gives 1, and 0.5 gives -1. A rate of 3
    // gives about 1.58 and is clamped to 1. The 0.01 floors avoid a division by zero and the
    // logarithm of zero.
    const float pitch = std::log2(std::max(rate, 0.01f) / std::max(baseRate_, 0.01f));
    instance_->SetPitch(MathHelper::Clamp(pitch, -1.0f, 1.0f));
    float volume = gain * Mix * volume_;
    // The engine gets louder with speed: a factor of 0.72 at rest, 0.86 at 12 and 1 from 24
    // upwards.
    if (engine) volume *= 0.72f + 0.28f * std::min(speed / 24.0f, 1.0f);
    instance_->SetVolume(MathHelper::Clamp(volume, 0.0f, 1.0f));

    if (*key_ == "explosion") {
        const int bursts = audition.Effects().Eliminations();
        if (bursts == lastBurst_) return;
        // Stopping first restarts a burst that is still sounding. Several eliminations between two
        // updates give one burst.
        instance_->Stop();
        instance_->Play();
        lastBurst_ = bursts;
    } else if (instance_->State() != SoundState::Playing) {
        instance_->Play();
    }
}

void EquipmentAudio::Stop()
{
    // The voice is kept, so a later Update can start it again.
    if (instance_) instance_->Stop();
}

// The voice goes before the sound it was created from. Resetting both pointers makes a second call
// do nothing, which the destructor relies on after a failure has already disposed them.
void EquipmentAudio::Dispose()
{
    if (instance_) {
        instance_->Stop();
        instance_->Dispose();
        instance_.reset();
    }
    if (sound_) {
        sound_->Dispose();
        sound_.reset();
    }
}

} // namespace kitmoor
