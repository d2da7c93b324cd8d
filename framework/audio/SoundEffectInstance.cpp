/*
 * Plays one voice of a shared sound through its own OpenAL source. The constructor creates the
 * source and attaches the buffer, the setters and transport calls act on the source, and Dispose,
 * which the destructor also calls, tears it down. A non-null buffer_ marks the instance as open,
 * and RequireOpen guards the operations on that basis. The play state is not cached: Play, Pause
 * and Resume ask OpenAL through State before acting.
 */
#include "framework/audio/SoundEffectInstance.h"

#include "framework/audio/AudioDevice.h"
#include "framework/audio/SoundEffect.h"
#include "support/Errors.h"

#include <AL/al.h>

#include <cmath>

namespace kitmoor {

SoundEffectInstance::SoundEffectInstance(std::shared_ptr<AudioBuffer> buffer) : buffer_(std::move(buffer))
{
    alGetError();
    alGenSources(1, &source_);
    AudioDevice::Check("alGenSources");
    // Pan places the source on a unit circle around a listener at the origin, relative to it.
    alSourcei(source_, AL_SOURCE_RELATIVE, AL_TRUE);
    // With no rolloff, distance does not affect loudness, so the position serves panning alone.
    alSourcef(source_, AL_ROLLOFF_FACTOR, 0.0f);
    // This is the position SetPan computes for pan 0, matching the initial pan_.
    alSource3f(source_, AL_POSITION, 0.0f, 0.0f, -1.0f);
    alSourcei(source_, AL_BUFFER, static_cast<ALint>(buffer_->Name()));
    try {
        AudioDevice::Check("alSourcei");
    } catch (...) {
        // The destructor will not run after a throw here, so the source is freed by hand.
        alDeleteSources(1, &source_);
        throw;
    }
}

SoundEffectInstance::~SoundEffectInstance() { Dispose(); }

void SoundEffectInstance::Dispose()
{
    // Makes a second call harmless, including the destructor's after an explicit Dispose.
    if (buffer_ == nullptr) return;
    alSourceStop(source_);
    // Detaches the buffer before the share is dropped, since OpenAL refuses to delete a buffer
    // still attached to a source.
    alSourcei(source_, AL_BUFFER, 0);
    alDeleteSources(1, &source_);
    // Discards any error from the teardown, so a later check does not blame an unrelated call.
    alGetError();
    buffer_.reset();
}

void SoundEffectInstance::RequireOpen() const
{
    if (buffer_ == nullptr) throw InvalidOperationError("The sound effect instance has been disposed.");
}

void SoundEffectInstance::SetVolume(float volume)
{
    RequireOpen();
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
    if (!(volume >= 0.0f && volume <= 1.0f)) throw InvalidArgumentError("Volume must be between 0 and 1.");
    alSourcef(source_, AL_GAIN, volume);
    AudioDevice::Check("AL_GAIN");
    // Stored only after the check passes, so Volume keeps the old value when OpenAL reports an
    // error. The other setters follow the same order.
    volume_ = volume;
}

void SoundEffectInstance::SetPan(float pan)
{
    RequireOpen();
    if (!(pan >= -1.0f && pan <= 1.0f)) throw InvalidArgumentError("Pan must be between -1 and 1.");
    // x and z stay on the unit circle in front of the listener: pan 0.6 gives z = -0.8, and pan 1
    // gives z = 0, directly to the right.
    alSource3f(source_, AL_POSITION, pan, 0.0f, -std::sqrt(1.0f - pan * pan));
    AudioDevice::Check("AL_POSITION");
    pan_ = pan;
}

void SoundEffectInstance::SetPitch(float pitch)
{
    RequireOpen();
    if (!(pitch >= -1.0f && pitch <= 1.0f)) throw InvalidArgumentError("Pitch must be between -1 and 1.");
    // Converts octaves to a frequency ratio: 1 doubles the speed, 0 leaves it and -1 halves it.
    alSourcef(source_, AL_PITCH, std::exp2(pitch));
    AudioDevice::Check("AL_PITCH");
    pitch_ = pitch;
}

void SoundEffectInstance::SetIsLooped(bool looped)
{
    RequireOpen();
    alSourcei(source_, AL_LOOPING, looped ? AL_TRUE : AL_FALSE);
    AudioDevice::Check("AL_LOOPING");
    looped_ = looped;
}

void SoundEffectInstance::Play()
{
    RequireOpen();
    // alSourcePlay on a playing source would restart it from the beginning.
    if (State() == SoundState::Playing) return;
    alSourcePlay(source_);
    AudioDevice::Check("alSourcePlay");
}

void SoundEffectInstance::Pause()
{
    RequireOpen();
    if (State() != SoundState::Playing) return;
    alSourcePause(source_);
    AudioDevice::Check("alSourcePause");
}

void SoundEffectInstance::Resume()
{
    RequireOpen();
    // A stopped sound stays stopped here, unlike in Play, which would start it.
    if (State() != SoundState::Paused) return;
    alSourcePlay(source_);
    AudioDevice::Check("alSourcePlay");
}

void SoundEffectInstance::Stop()
{
    RequireOpen();
    alSourceStop(source_);
    AudioDevice::Check("alSourceStop");
}

SoundState SoundEffectInstance::State() const
{
    // Answers without touching the source, which no longer exists after Dispose.
    if (buffer_ == nullptr) return SoundState::Stopped;
    ALint state = AL_STOPPED;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    AudioDevice::Check("AL_SOURCE_STATE");
    if (state == AL_PLAYING) return SoundState::Playing;
    if (state == AL_PAUSED) return SoundState::Paused;
    // Also covers AL_INITIAL, the state of a source that has never been played.
    return SoundState::Stopped;
}

} // namespace kitmoor
