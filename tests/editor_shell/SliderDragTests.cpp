/*
 * Plays slider drags on an open workspace and checks the values they give, the undo history and
 * the recovery file. A drag is Begin, any number of Slide calls with the pointer's x, and End; the
 * undo step and the recovery file belong to the whole drag, not to its single moves.
 */
#include "editor/shell/SliderDrag.h"
#include "editor/vehicle/EditorWorkspace.h"
#include "tests/editor_vehicle/WorkspaceTest.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kitmoor::testing {
namespace {

namespace fs = std::filesystem;

// Collider size along x: nothing the floor rules move.
constexpr int Field = 0;
// Runs from x 1000 to x 1200, so one pixel is half a percent of a field's range.
constexpr Rectangle Track{1000, 300, 200, 8};

class SliderDragTest : public WorkspaceTest {
protected:
    std::size_t RecoveryFiles() const
    {
        const fs::path recovery = Workspace() / EditorWorkspace::RecoveryFolder;
        // Iterating a folder that does not exist would throw, so a missing one counts as no files.
        if (!fs::exists(recovery)) return 0;
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(recovery), fs::directory_iterator()));
    }
};

TEST_F(SliderDragTest, ADragIsOneUndoStepAndRedoGivesItsEndValue)
{
    EditorWorkspace cars = Open();
    const float start = Value(cars, Field);
    SliderDrag::Begin(cars);
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(SliderDrag::Slide(cars, Field, 1010.0f + 5.0f * i, Track));
    SliderDrag::End(cars);
    // The last x is 1010 + 5 * 29 = 1155. The exact point would be 0.05 + 0.775 * 4.95 = 3.88625,
    // and the expected value has three decimals.
    const float end = Value(cars, Field);
    // x 1155 is 77.5 % of the range 0.05 to 5.
    EXPECT_FLOAT_EQ(end, 3.886f);

    cars.Undo();
    EXPECT_FLOAT_EQ(Value(cars, Field), start);
    EXPECT_FALSE(cars.CurrentDirty());
    cars.Undo(true);
    EXPECT_FLOAT_EQ(Value(cars, Field), end);
}

TEST_F(SliderDragTest, ThePointerBeyondEitherEndPinsTheRangesLimit)
{
    EditorWorkspace cars = Open();
    SliderDrag::Begin(cars);
    ASSERT_TRUE(SliderDrag::Slide(cars, Field, -4000.0f, Track));
    EXPECT_FLOAT_EQ(Value(cars, Field), 0.05f);
    ASSERT_TRUE(SliderDrag::Slide(cars, Field, 99999.0f, Track));
    EXPECT_FLOAT_EQ(Value(cars, Field), 5.0f);
    ASSERT_TRUE(SliderDrag::Slide(cars, 25, 99999.0f, Track));
    EXPECT_FLOAT_EQ(Value(cars, 25), 180.0f);
    // One pixel left of the track is already enough for the lower limit.
    ASSERT_TRUE(SliderDrag::Slide(cars, 25, 999.0f, Track));
    EXPECT_FLOAT_EQ(Value(cars, 25), -180.0f);
    SliderDrag::End(cars);
}

TEST_F(SliderDragTest, TheRecoveryFileIsWrittenAtTheEndOfTheDragNotDuringIt)
{
    EditorWorkspace cars = Open();
    SliderDrag::Begin(cars);
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(SliderDrag::Slide(cars, Field, 1020.0f + 3.0f * i, Track));
        // Checked after every move, so a file written and removed again between moves would not go
        // unnoticed for long.
        ASSERT_EQ(RecoveryFiles(), 0u) << i;
    }
    SliderDrag::End(cars);
    EXPECT_EQ(RecoveryFiles(), 1u);
    EXPECT_EQ(cars.Message(), "BORRADOR PROTEGIDO / GUARDAR PARA APLICAR");
}

TEST_F(SliderDragTest, ATrackWithoutWidthChangesNothing)
{
    EditorWorkspace cars = Open();
    const float start = Value(cars, Field);
    SliderDrag::Begin(cars);
    // A default rectangle has no width, so the pointer has no place along it. Slide refuses, and
    // End then leaves no change behind.
    EXPECT_FALSE(SliderDrag::Slide(cars, Field, 1100.0f, Rectangle()));
    SliderDrag::End(cars);
    EXPECT_FLOAT_EQ(Value(cars, Field), start);
    EXPECT_FALSE(cars.CurrentDirty());
}

} // namespace
} // namespace kitmoor::testing
