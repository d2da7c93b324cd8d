#pragma once

#include "framework/audio/SoundState.h"

#include <memory>

namespace kitmoor {

class AudioBuffer;
class SoundEffect;

// One voice of a sound effect with its own volume, pan, pitch and looping.
class SoundEffectInstance {
public:
    ~SoundEffectInstance();
    SoundEffectInstance(const SoundEffectInstance&) = delete;
    SoundEffectInstance& operator=(const SoundEffectInstance&) = delete;

    // 0..1; InvalidArgumentError outside it.
    float Volume() const { return volume_; }
    void SetVolume(float volume);
    // −1 (left) .. 1 (right); InvalidArgumentError outside it.
    float Pan() const { return pan_; }
    void SetPan(float pan);
    // In octaves, −1..1; InvalidArgumentError outside it.
    float Pitch() const { return pitch_; }
    void SetPitch(float pitch);
    bool IsLooped() const { return looped_; }
    void SetIsLooped(bool looped);

    // Starts from the beginning when stopped, continues when paused, does nothing while playing.
    void Play();
    void Pause();
    void Resume();
    void Stop();
    SoundState State() const;

    void Dispose();
    bool IsDisposed() const { return buffer_ == nullptr; }

private:
    friend class SoundEffect;
    explicit SoundEffectInstance(std::shared_ptr<AudioBuffer> buffer);
    void RequireOpen() const;

    std::shared_ptr<AudioBuffer> buffer_;
    unsigned source_ = 0;
    float volume_ = 1.0f;
    float pan_ = 0.0f;
    float pitch_ = 0.0f;
    bool looped_ = false;
};

} // namespace kitmoor
