/*
 * Synthesizes short sound clips from a recipe and packs 16-bit samples into a WAV file. Signal
 * produces the raw waveform for the recipe's kind, and Synthesize then either blends the ends of a
 * loop or ramps the ends of a one-shot before converting to integers. Noise comes from a seeded
 * generator, so the same recipe and rate give the same noise on each run.
 */
#include "content/tools/runtime/RuntimeContent.h"

#include "support/Errors.h"

#include <algorithm>
#include <cmath>

namespace kitmoor::content {

namespace {

constexpr double Tau = 6.283185307179586;

class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    // The state wraps modulo 2^32 by unsigned overflow, and the scaling maps it to the range from
    // -1 up to, but not including, 1.
    double White()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state_;
};

// A one-pole low-pass whose corner is roughly `hertz`.
class LowPass {
public:
    LowPass(double hertz, int rate) : k_(1.0 - std::exp(-Tau * hertz / rate)) {}
    // Each call advances the filter by one sample, so it must be fed every sample once and in
    // order.
    double operator()(double input) { return value_ += (input - value_) * k_; }

private:
    double k_;
    double value_ = 0.0;
};

// Silent before its start, then a decaying sine whose first 3 ms are ramped up to soften the
// onset.
double Note(double t, double start, double frequency, double decay)
{
    if (t < start) return 0.0;
    const double local = t - start;
    return std::sin(Tau * frequency * local) * std::exp(-decay * local) * std::min(local / 0.003, 1.0);
}

std::vector<double> Signal(const SoundRecipe& recipe, int rate, std::size_t count)
{
    Noise noise(recipe.Seed);
    std::vector<double> out(count);
    const double f = recipe.Tone;
    const double d = recipe.Duration;
    if (recipe.Kind == "engine") {
        // Whole cycles of the half frequency fit the clip, so the loop joins without a click.
        const double cycles = std::max(2.0, 2.0 * std::round(f * d / 2.0));
        const double base = cycles / d;
        for (std::size_t i = 0; i < count; ++i) {
            const double phase = Tau * base * static_cast<double>(i) / rate;
            double v = 0.16 * std::sin(phase / 2.0);
            for (int h = 1; h <= 6; ++h) v += 0.42 * std::sin(phase * h) / h;
            out[i] = v * (0.8 + 0.2 * std::sin(phase * 4.0));
        }
        return out;
    }
    if (recipe.Kind == "hiss") {
        LowPass high(f, rate);
        LowPass low(f / 6.0, rate);
        for (std::size_t i = 0; i < count; ++i) {
            const double w = noise.White();
            // Subtracting the lower low-pass from the higher one leaves the band between f / 6 and
            // f. Both must get the same noise value, or the low end would not cancel.
            out[i] = 1.6 * (high(w) - low(w));
        }
        return out;
    }
    LowPass smooth(recipe.Kind == "boom" ? 400.0 : 1800.0, rate);
    // The phase is summed sample by sample because the pitch glides; multiplying the current
    // frequency by t would bend the pitch wrongly.
    double phase = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double w = noise.White();
        const double s = smooth(w);
        double v = 0.0;
        if (recipe.Kind == "whoosh") {
            phase += Tau * f * (1.0 + 0.5 * t / d) / rate;
            // The half sine brings the whoosh up from silence and back, loudest at the middle of
            // the clip.
            v = std::sin(3.141592653589793 * t / d) * (1.1 * s + 0.15 * std::sin(phase));
        } else if (recipe.Kind == "burst") {
            // The pitch starts at three times the tone and drops quickly towards it; boom and zap
            // glide down in the same way.
            phase += Tau * f * (1.0 + 2.0 * std::exp(-30.0 * t)) / rate;
            v = std::exp(-10.0 * t / d) * (0.9 * s + 0.3 * w * std::exp(-60.0 * t) + 0.5 * std::sin(phase));
        } else if (recipe.Kind == "boom") {
            phase += Tau * f * (1.0 + 1.5 * std::exp(-6.0 * t)) / rate;
            v = std::exp(-4.0 * t / d) * (1.6 * s + 0.25 * w * std::exp(-20.0 * t) + 0.55 * std::sin(phase));
        } else if (recipe.Kind == "zap") {
            phase += Tau * f * (1.0 + 2.0 * std::exp(-18.0 * t)) / rate;
            v = std::exp(-6.0 * t / d) * (0.55 * std::sin(phase) + 0.35 * s * std::exp(-25.0 * t));
        } else if (recipe.Kind == "chime") {
            const double step = d / 3.0;
            // Three notes enter a third of the clip apart: a tone of 400 gives 400, 500 and 600
            // Hz.
            v = 0.5 * (Note(t, 0.0, f, 9.0) + Note(t, step, f * 1.25, 9.0) + Note(t, 2.0 * step, f * 1.5, 7.0));
        } else if (recipe.Kind == "bell") {
            // The higher partials are quieter and die away faster, so the ring grows purer as it
            // fades.
            v = 0.5 * Note(t, 0.0, f, 3.0) + 0.25 * Note(t, 0.0, f * 2.76, 5.0) + 0.12 * Note(t, 0.0, f * 5.4, 8.0);
        } else {
            throw InvalidDataError("Unknown sound kind: " + recipe.Kind);
        }
        out[i] = v;
    }
    return out;
}

} // namespace

std::vector<std::int16_t> Synthesize(const SoundRecipe& recipe, int sampleRate)
{
    const auto count = static_cast<std::size_t>(recipe.Duration * sampleRate);
    const std::size_t fade = static_cast<std::size_t>(0.012 * sampleRate);
    // A loop gets extra samples past its end as material for the blend; they are not part of the
    // output.
    std::vector<double> signal = Signal(recipe, sampleRate, count + (recipe.Loop ? fade : 0));
    // The engine is left out because its whole cycles already join.
    if (recipe.Loop && recipe.Kind != "engine") {
        // The clip's head is blended with what would have followed its tail, so the loop is seamless.
        for (std::size_t i = 0; i < fade; ++i) {
            const double k = static_cast<double>(i) / static_cast<double>(fade);
            // At i = 0 the head is entirely signal[count], the natural successor of the last
            // sample kept; over 12 ms it returns to the original head.
            signal[i] = signal[i] * k + signal[count + i] * (1.0 - k);
        }
    }
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        double v = signal[i];
        // Only one-shots are ramped, since in a loop the ramps would be heard as a dip at each
        // join.
        if (!recipe.Loop) {
            const double attack = std::min(static_cast<double>(i) / (0.002 * sampleRate), 1.0);
            const double release = std::min(static_cast<double>(count - i) / static_cast<double>(fade), 1.0);
            v *= attack * release;
        }
        // Clamping before the conversion keeps loud peaks from overflowing 16 bits; the largest
        // sample is 32111.
        samples[i] = static_cast<std::int16_t>(std::clamp(v, -0.98, 0.98) * 32767.0);
    }
    return samples;
}

std::vector<std::uint8_t> WavFile(const std::vector<std::int16_t>& samples, int sampleRate)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(44 + samples.size() * 2);
    auto text = [&](const char* four) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(four[i]));
    };
    auto u32 = [&](std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    auto u16 = [&](std::uint16_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const auto data = static_cast<std::uint32_t>(samples.size() * 2);
    text("RIFF");
    // The RIFF size leaves out its own first 8 bytes: 22050 samples make 44100 data bytes, so
    // 44136 is stored in a file of 44144.
    u32(36 + data);
    text("WAVE");
    text("fmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(static_cast<std::uint32_t>(sampleRate));
    // Bytes per second, then bytes per frame and bits per sample; all three assume mono 16-bit and
    // must change together.
    u32(static_cast<std::uint32_t>(sampleRate) * 2);
    u16(2);
    u16(16);
    text("data");
    u32(data);
    // The cast keeps the two's complement bits, so -1 is stored as FF FF.
    for (std::int16_t sample : samples) u16(static_cast<std::uint16_t>(sample));
    return bytes;
}

} // namespace kitmoor::content
