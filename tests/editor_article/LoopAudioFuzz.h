#pragma once

#include "editor/article/LoopAudio.h"
#include "editor/article/NativeSound.h"
#include "support/Errors.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace kitmoor::testing {

// Every sentence the WAV readers may refuse a file with.
inline bool IsWavRefusal(std::string_view message)
{
    static constexpr std::array<std::string_view, 5> Messages = {
        "Usá WAV PCM de hasta 20 MB.", "WAV truncado", "WAV PCM mono/estéreo, 8/16 bits y 8–48 kHz.", "WAV sin audio",
        "El WAV tiene muestras incompletas o es demasiado corto."};
    return std::find(Messages.begin(), Messages.end(), message) != Messages.end();
}

// One fuzz input through every reader of WAV bytes. Returns false when a reader refuses it with a
// foreign error or a sentence of its own is missing; crashes and undefined behaviour are the
// sanitizers' to report. Shared by the replay test and the libFuzzer entry point.
inline bool FuzzWavOnce(std::span<const std::uint8_t> bytes)
{
    const auto refused = [](auto&& call) {
        try {
            call();
            return true;
        } catch (const InvalidDataError& error) {
            return IsWavRefusal(error.what());
        } catch (...) {
            return false;
        }
    };
    return refused([&] { NativeSound::Validate(bytes); }) && refused([&] { NativeSound::Peaks(bytes); }) &&
           refused([&] { LoopAudio::Read(bytes); }) && refused([&] { LoopAudio::Peaks(bytes, 128); }) &&
           refused([&] { LoopAudio::Render(bytes, 0, 1, 0, 0, 0); });
}

} // namespace kitmoor::testing
