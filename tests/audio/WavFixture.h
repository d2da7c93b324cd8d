/*
 * Builds sine tones in memory, so tests need no recorded sounds. TonePcm makes the samples;
 * ToneWav repeats them for each channel or narrows them to 8 bits, then wraps them in RIFF chunks.
 * PutU32 and PutU16 write the numbers low byte first, whatever the host's byte order.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace kitmoor::testing {

inline void PutU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline void PutU16(std::string& out, std::uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

// Raw 16-bit little-endian mono PCM of a sine tone.
inline std::vector<std::uint8_t> TonePcm(double seconds, int rate = 22050, double hz = 440)
{
    // Part samples are dropped: 0.05 s at 22050 Hz is 1102.5, which gives 1102 samples or 2204
    // bytes.
    const int count = static_cast<int>(seconds * rate);
    std::vector<std::uint8_t> pcm;
    for (int i = 0; i < count; ++i) {
        const auto s = static_cast<std::int16_t>(std::sin(2 * 3.141592653589793 * hz * i / rate) * 12000);
        // Negative samples are split as their two's complement bits: -2 becomes 0xFFFE, stored as
        // FE FF.
        const auto u = static_cast<std::uint16_t>(s);
        pcm.push_back(static_cast<std::uint8_t>(u & 0xFF));
        pcm.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return pcm;
}

// A RIFF WAVE file of the tone; bits 8 or 16, with an extra chunk before "data" as real files have.
inline std::string ToneWav(double seconds, int rate = 22050, int channels = 1, int bits = 16)
{
    const std::vector<std::uint8_t> mono = TonePcm(seconds, rate);
    std::string data;
    for (std::size_t i = 0; i + 1 < mono.size(); i += 2)
        for (int c = 0; c < channels; ++c) {
            if (bits == 16) {
                data.push_back(static_cast<char>(mono[i]));
                data.push_back(static_cast<char>(mono[i + 1]));
            } else {
                // 8-bit WAV is unsigned with silence at 128. The high byte is kept and shifted up,
                // so 12000 (high byte 46) becomes 174.
                data.push_back(static_cast<char>(static_cast<std::int8_t>(mono[i + 1]) + 128));
            }
        }
    std::string fmt;
    PutU16(fmt, 1);
    PutU16(fmt, static_cast<std::uint16_t>(channels));
    PutU32(fmt, static_cast<std::uint32_t>(rate));
    PutU32(fmt, static_cast<std::uint32_t>(rate * channels * bits / 8));
    PutU16(fmt, static_cast<std::uint16_t>(channels * bits / 8));
    PutU16(fmt, static_cast<std::uint16_t>(bits));
    std::string body = "WAVE";
    body += "fmt ";
    PutU32(body, static_cast<std::uint32_t>(fmt.size()));
    body += fmt;
    body += "LIST";
    // The odd size leaves out the padding byte written after "abc", so a reader must round up to 4
    // to reach "data".
    PutU32(body, 3);
    body += std::string("abc") + '\0';
    body += "data";
    PutU32(body, static_cast<std::uint32_t>(data.size()));
    body += data;
    std::string file = "RIFF";
    // The RIFF size counts "WAVE" and the chunks, but not its own 8-byte header.
    PutU32(file, static_cast<std::uint32_t>(body.size()));
    return file + body;
}

} // namespace kitmoor::testing
