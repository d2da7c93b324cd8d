#include "tests/editor_article/LoopAudioFuzz.h"

#include <cstdint>
#include <cstdlib>

// A foreign error or an unknown refusal is a finding like a crash: abort so libFuzzer keeps the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!kitmoor::testing::FuzzWavOnce({data, size})) std::abort();
    return 0;
}
