#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kitmoor {

// "--audio-loop-test": the trim and loop preparation of article sounds, from the sample-exact
// render through the article studio's preview, save, publication and the game's catalog. It
// catches nothing: a failure leaves Run and the program's entry reports it.
struct LoopAudioTests {
    static int Run();
    // An IoError "AUDIO_LOOP: " + label when the condition is false.
    static void Check(bool condition, std::string_view label);
    // A PCM WAV at 8000 Hz whose JUNK chunk before "fmt " makes a reader walk the chunks: a sine
    // that fades towards the end, 0.8 on channel 0 and -0.5 on the others, then one zero pad byte
    // after odd data.
    static std::vector<std::uint8_t> Wave(int channels, int bits, int frames);
};

} // namespace kitmoor
