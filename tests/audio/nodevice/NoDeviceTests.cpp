#include "framework/audio/NoAudioHardwareError.h"
#include "framework/audio/SoundEffect.h"
#include "tests/audio/WavFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace kitmoor {
namespace {

// An unknown driver name opens no device: the same as a machine with no sound card.
const bool NoDriver = [] { return setenv("ALSOFT_DRIVERS", "no-such-driver", 1) == 0; }();

TEST(NoAudioHardware, SoundEffectsFailToLoad)
{
    EXPECT_THROW(SoundEffect(testing::TonePcm(0.1), 22050, AudioChannels::Mono), NoAudioHardwareError);
    std::istringstream stream(testing::ToneWav(0.1));
    EXPECT_THROW(SoundEffect::FromStream(stream), NoAudioHardwareError);
}

} // namespace
} // namespace kitmoor
