#include "editor/vehicle/EquipmentAudio.h"
#include "tests/editor_audition/AuditionFixture.h"

#include <cstdlib>

namespace kitmoor::testing {
namespace {

// An unknown driver name opens no device: the same as a machine with no sound card.
const bool NoDriver = [] { return setenv("ALSOFT_DRIVERS", "no-such-driver", 1) == 0; }();

TEST_F(AuditionTest, WithoutAudioHardwareThePreviewRunsSilently)
{
    EquipmentAudition audition = Audition(EquipmentAudition::Nitro);
    EquipmentAudio audio(audition, data, AudioPreferences());
    ASSERT_TRUE(audio.Error());
    EXPECT_EQ(audio.Error()->rfind("No se pudo reproducir el sonido: ", 0), 0u) << *audio.Error();
    for (int i = 0; i < 10; ++i) {
        audition.Step(1.0f / 60.0f);
        audio.Update(audition);
    }
    EXPECT_FALSE(audio.Playing());
    EXPECT_GT(audition.Time(), 0.1f);
    EXPECT_GT(audition.Effects().Count(), 0);
}

} // namespace
} // namespace kitmoor::testing
