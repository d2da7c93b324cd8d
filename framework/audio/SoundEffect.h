#pragma once

#include "framework/audio/SoundState.h"
#include "framework/game/TimeSpan.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <vector>

namespace kitmoor {

class AudioDevice;
class SoundEffectInstance;

// One OpenAL buffer; shared by the effect and its instances so that a playing instance keeps it.
class AudioBuffer {
public:
    AudioBuffer(const std::int16_t* samples, std::size_t count, int sampleRate, AudioChannels channels);
    ~AudioBuffer();
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    unsigned Name() const { return name_; }

private:
    std::shared_ptr<AudioDevice> device_;
    unsigned name_ = 0;
};

// A sound loaded into memory, played through instances.
class SoundEffect {
public:
    static constexpr int MinSampleRate = 8000;
    static constexpr int MaxSampleRate = 48000;

    // Signed 16-bit little-endian PCM, interleaved for stereo. InvalidArgumentError for a bad rate or a
    // buffer that does not hold whole sample frames; NoAudioHardwareError without a device.
    SoundEffect(const std::vector<std::uint8_t>& buffer, int sampleRate, AudioChannels channels);
    ~SoundEffect();
    SoundEffect(const SoundEffect&) = delete;
    SoundEffect& operator=(const SoundEffect&) = delete;

    // A RIFF WAVE stream of 8- or 16-bit PCM, mono or stereo, at 8000 to 48000 Hz; InvalidDataError
    // for anything else.
    static std::unique_ptr<SoundEffect> FromStream(std::istream& stream);

    std::unique_ptr<SoundEffectInstance> CreateInstance() const;
    TimeSpan Duration() const { return duration_; }
    int SampleRate() const { return sampleRate_; }
    AudioChannels Channels() const { return channels_; }

    void Dispose();
    bool IsDisposed() const { return buffer_ == nullptr; }

private:
    std::shared_ptr<AudioBuffer> buffer_;
    TimeSpan duration_;
    int sampleRate_;
    AudioChannels channels_;
};

} // namespace kitmoor
