#pragma once

#include "shared/catalog/CatalogData.h"
#include "shared/render/AudioPreferences.h"

#include <memory>
#include <optional>
#include <string>

namespace kitmoor {

class EquipmentAudition;
class SoundEffect;
class SoundEffectInstance;

// The sound of an equipment preview, played in step with its audition. A sound that cannot be
// loaded or played leaves Error set and the preview silent; the animation goes on regardless.
class EquipmentAudio {
public:
    static constexpr float Mix = 0.24f;

    EquipmentAudio(const EquipmentAudition& audition, const CatalogData& data, AudioPreferences preferences);
    ~EquipmentAudio();
    EquipmentAudio(const EquipmentAudio&) = delete;
    EquipmentAudio& operator=(const EquipmentAudio&) = delete;

    bool Playing() const;
    // Once a frame after the audition's step.
    void Update(const EquipmentAudition& audition);
    // Stops the voice; the next update starts it again while the audition plays.
    void Stop();
    void Dispose();

    const std::optional<std::string>& Error() const { return error_; }
    const SoundEffectInstance* Instance() const { return instance_.get(); }

private:
    void Load(const JsonNode& entry, const CatalogData& data);
    void Tune(const EquipmentAudition& audition);

    std::unique_ptr<SoundEffect> sound_;
    std::unique_ptr<SoundEffectInstance> instance_;
    // Keeps the engine object of the audio manifest alive.
    std::shared_ptr<const JsonNode> manifest_;
    AudioPreferences preferences_;
    std::optional<std::string> key_;
    std::optional<std::string> error_;
    float volume_ = 1.0f;
    float rate_ = 1.0f;
    float baseRate_ = 1.0f;
    int lastBurst_ = -1;
};

} // namespace kitmoor
