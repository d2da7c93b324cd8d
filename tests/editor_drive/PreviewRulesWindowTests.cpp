#include "tests/editor_drive/DriveTest.h"

#include <gtest/gtest.h>

namespace kitmoor::testing {
namespace {

// The shipped car in the studio and the drive: the preview's sound and light.
class PreviewRulesTest : public DriveTest {
protected:
    static bool Play(CatalogEditorGame& game)
    {
        GameAudio& audio = *game.Context().previewAudio;
        audio.Loop("engine", 1.0f, 1.0f, 0.0f);
        return audio.ActiveLoops() == 1;
    }
    static int Playing(const CatalogEditorGame& game) { return game.Context().previewAudio->ActiveLoops(); }
};

TEST_F(PreviewRulesTest, TheAccountTheCarStudioFrameAndAFocusLossStopTheEngine)
{
    SHIPPED_OR_SKIP(game);
    ASSERT_NE(game->Context().previewAudio, nullptr);
    if (!game->Context().previewAudio->Enabled() || !Play(*game)) GTEST_SKIP() << "No audio device to play on";

    game->OpenStudioAccount();
    EXPECT_EQ(Playing(*game), 0);

    // Without the panel, whose session check keeps working meanwhile, the car studio takes the frame.
    game->Context().cloudPanel->Dispose();
    game->Context().cloudPanel.reset();
    game->Modes().catalogHomeOn = false;
    ASSERT_TRUE(Play(*game));
    Frames(*game, 1);
    EXPECT_EQ(Playing(*game), 0);

    // The window's focus loss, without a frame after it.
    ASSERT_TRUE(Play(*game));
    game->Deactivated.Invoke();
    EXPECT_EQ(Playing(*game), 0);
}

TEST_F(PreviewRulesTest, TypingLInTheDrivePickerSearchesAndLeavesTheLight)
{
    SHIPPED_OR_SKIP(game);
    game->Modes().catalogHomeOn = false;
    game->BeginDrive();
    ASSERT_TRUE(game->Modes().driveActive) << game->Context().carModel->Message();
    ASSERT_TRUE(game->LightingEnabled());
    game->OpenDrivePicker(0);
    ASSERT_GE(game->Drive().PickerSlot, 0);
    const bool light = game->Context().gameLight;
    EXPECT_FALSE(game->LightingEnabled());
    EXPECT_FALSE(game->HandleLighting(MenuInput(), true));
    MenuInput click;
    click.Click = true;
    click.PointerPosition = Vector2(1100.0f, 48.0f);
    EXPECT_FALSE(game->HandleLighting(click, false));
    game->TextInput(U'l');
    EXPECT_EQ(game->Drive().PickerSearch, "l");
    EXPECT_EQ(game->Context().gameLight, light);
    // Closed again, the key switches the light.
    game->Drive().PickerSlot = -1;
    EXPECT_TRUE(game->HandleLighting(MenuInput(), true));
    EXPECT_NE(game->Context().gameLight, light);
}

} // namespace
} // namespace kitmoor::testing
