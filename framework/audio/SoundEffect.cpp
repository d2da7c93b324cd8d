/*
 * Turns raw PCM or a WAV stream into an OpenAL buffer that playing voices share. FromStream walks
 * the RIFF chunks, converts the sound to 16-bit little-endian bytes and passes them to the
 * constructor, which validates them, decodes them to native samples and uploads them. The
 * AudioBuffer holds a share of the audio device, and the effect and its instances hold shares of
 * the AudioBuffer, so device and buffer outlast whichever owner goes first. After Dispose the
 * effect makes no new instances.
 */
#include "framework/audio/SoundEffect.h"

#include "framework/audio/AudioDevice.h"
#include "framework/audio/SoundEffectInstance.h"
#include "support/Errors.h"

#include <AL/al.h>

#include <iterator>
#include <string>
#include <string_view>

namespace kitmoor {

namespace {

std::uint32_t U32(const std::uint8_t* p)
{
    // Each byte is widened before its shift: a plain uint8_t promotes to int, where a top byte of
    // 0x80 or more shifted by 24 would reach the sign bit.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Reads four bytes at p, so the caller must have checked that they exist.
bool Tag(const std::uint8_t* p, std::string_view tag) { return std::string_view(reinterpret_cast<const char*>(p), 4) == tag; }

[[noreturn]] void Unsupported(const std::string& why) { throw InvalidDataError("Unsupported WAV stream: " + why + "."); }

std::vector<std::int16_t> Samples16(const std::uint8_t* data, std::size_t bytes, int bitsPerSample)
{
    std::vector<std::int16_t> samples;
    if (bitsPerSample == 16) {
        // An odd trailing byte is dropped: 5 bytes give 2 samples.
        samples.resize(bytes / 2);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(U16(data + 2 * i));
    } else {
        // 8-bit WAV is unsigned around 128.
        samples.resize(bytes);
        // Centres the sample and scales it to the 16-bit range: 0 becomes -32768, 128 becomes 0
        // and 255 becomes 32512.
        for (std::size_t i = 0; i < bytes; ++i) samples[i] = static_cast<std::int16_t>((data[i] - 128) * 256);
    }
    return samples;
}

} // namespace

AudioBuffer::AudioBuffer(const std::int16_t* samples, std::size_t count, int sampleRate, AudioChannels channels)
    : device_(AudioDevice::Acquire())
{
    // Clears an error left by earlier OpenAL calls, so the check below speaks for alGenBuffers
    // alone.
    alGetError();
    alGenBuffers(1, &name_);
    AudioDevice::Check("alGenBuffers");
    const ALenum format = channels == AudioChannels::Stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    // count covers the samples of all channels, not frames. OpenAL copies the data, so the caller
    // may free samples afterwards.
    alBufferData(name_, format, samples, static_cast<ALsizei>(count * sizeof(std::int16_t)), sampleRate);
    try {
        AudioDevice::Check("alBufferData");
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the buffer name is
        // released here; device_ is released by unwinding.
        alDeleteBuffers(1, &name_);
        throw;
    }
}

// Members are destroyed after this body, so device_ still holds the device while the buffer is
// deleted.
AudioBuffer::~AudioBuffer() { alDeleteBuffers(1, &name_); }

SoundEffect::SoundEffect(const std::vector<std::uint8_t>& buffer, int sampleRate, AudioChannels channels)
    : sampleRate_(sampleRate), channels_(channels)
{
    if (sampleRate < MinSampleRate || sampleRate > MaxSampleRate)
        throw InvalidArgumentError("The sample rate must be 8000 to 48000 Hz.");
    if (channels != AudioChannels::Mono && channels != AudioChannels::Stereo)
        throw InvalidArgumentError("Only mono and stereo sounds are supported.");
    // The enum value is the channel count, so a frame is 2 bytes in mono and 4 in stereo.
    const std::size_t frameBytes = 2 * static_cast<std::size_t>(channels);
    if (buffer.empty() || buffer.size() % frameBytes != 0)
        throw InvalidArgumentError("The buffer must hold whole 16-bit sample frames.");
    const std::vector<std::int16_t> samples = Samples16(buffer.data(), buffer.size(), 16);
    buffer_ = std::make_shared<AudioBuffer>(samples.data(), samples.size(), sampleRate, channels);
    // For example, 176400 bytes of stereo are 44100 frames, which last one second at 44100 Hz.
    const double frames = static_cast<double>(buffer.size() / frameBytes);
    duration_ = TimeSpan::FromSeconds(frames / sampleRate);
}

SoundEffect::~SoundEffect() = default;

std::unique_ptr<SoundEffect> SoundEffect::FromStream(std::istream& stream)
{
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    // The length test comes first because the tags are read at offsets 0 and 8. The RIFF size
    // field between them is not consulted.
    if (bytes.size() < 12 || !Tag(bytes.data(), "RIFF") || !Tag(bytes.data() + 8, "WAVE")) Unsupported("not RIFF WAVE");
    int channels = 0;
    int sampleRate = 0;
    int bits = 0;
    bool haveFormat = false;
    std::size_t at = 12;
    // Each chunk has an 8-byte header, a tag and a size; fewer than 8 bytes left over end the
    // walk.
    while (at + 8 <= bytes.size()) {
        const std::uint8_t* chunk = bytes.data() + at;
        const std::size_t size = U32(chunk + 4);
        const std::size_t body = at + 8;
        // The loop condition keeps body within the data, so this subtraction cannot wrap, and a
        // huge size is caught before any addition uses it.
        if (size > bytes.size() - body) Unsupported("truncated chunk");
        if (Tag(chunk, "fmt ")) {
            // The fields read below end at chunk + 24, which is 16 bytes into the body.
            if (size < 16) Unsupported("short format chunk");
            const std::uint16_t format = U16(chunk + 8);
            channels = U16(chunk + 10);
            sampleRate = static_cast<int>(U32(chunk + 12));
            bits = U16(chunk + 22);
            if (format != 1) Unsupported("only PCM is supported");
            if (channels != 1 && channels != 2) Unsupported("only mono and stereo are supported");
            if (bits != 8 && bits != 16) Unsupported("only 8- and 16-bit samples are supported");
            // Checked here so that a well-formed file at another rate is bad data, not a bad argument.
            if (sampleRate < MinSampleRate || sampleRate > MaxSampleRate) Unsupported("the sample rate must be 8000 to 48000 Hz");
            haveFormat = true;
        } else if (Tag(chunk, "data")) {
            // Sample width and channel count come from the format chunk, so the data cannot be
            // decoded before it.
            if (!haveFormat) Unsupported("data before format");
            std::vector<std::int16_t> samples = Samples16(chunk + 8, size, bits);
            // Drops an incomplete last frame, which the constructor would reject: 5 stereo samples
            // make 2 frames, so 4 samples are kept.
            const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
            if (frames == 0) Unsupported("no samples");
            samples.resize(frames * static_cast<std::size_t>(channels));
            // The constructor takes little-endian bytes, so the samples, with 8-bit input already
            // widened, are written back low byte first.
            std::vector<std::uint8_t> pcm(samples.size() * 2);
            for (std::size_t i = 0; i < samples.size(); ++i) {
                const auto value = static_cast<std::uint16_t>(samples[i]);
                pcm[2 * i] = static_cast<std::uint8_t>(value & 0xFF);
                pcm[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
            }
            return std::make_unique<SoundEffect>(pcm, sampleRate, static_cast<AudioChannels>(channels));
        }
        // RIFF pads chunks of odd size to an even length: a 5-byte body is followed by one pad
        // byte, so the walk advances 14 bytes with the header.
        at = body + size + (size & 1);
    }
    Unsupported("no data chunk");
}

std::unique_ptr<SoundEffectInstance> SoundEffect::CreateInstance() const
{
    if (buffer_ == nullptr) throw InvalidOperationError("The sound effect has been disposed.");
    // The constructor is private and open to SoundEffect as a friend, which std::make_unique is
    // not, hence the plain new.
    return std::unique_ptr<SoundEffectInstance>(new SoundEffectInstance(buffer_));
}

// Gives up only this effect's share; instances already made keep the buffer and can go on playing.
void SoundEffect::Dispose() { buffer_.reset(); }

} // namespace kitmoor
