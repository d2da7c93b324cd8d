/*
 * Drives a CalibrationDocument through edits, gestures, undo, redo and saves, and checks the
 * current calibration, the metadata and the dirty flag along the way. gtest builds a new fixture
 * for each test, so no history carries over between them. The states come from Step(i), which
 * differ in a single field, so an expected value names exactly the edit the document should be
 * showing. Undo() steps back and Undo(true) steps forward again.
 */
#include "shared/catalog/CalibrationDocument.h"
#include "support/Errors.h"
#include "tests/calibration/CalibrationSamples.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kitmoor {
namespace {

using testing::InvalidDataMessage;
using testing::SampleCalibration;

// The i-th distinct state: the centre moved i centimetres.
VehicleCalibration Step(int i) { return SampleCalibration().Change(3, 0.01f * static_cast<float>(i)); }

class CalibrationDocumentTest : public ::testing::Test {
protected:
    // Equal calibrations in the first two arguments are what make the document start out not
    // dirty.
    CalibrationDocument document{SampleCalibration(), SampleCalibration(), std::string("meta-0")};
};

TEST_F(CalibrationDocumentTest, StartsCleanWithNothingToUndo)
{
    EXPECT_EQ(document.Current(), SampleCalibration());
    EXPECT_EQ(document.MetadataState(), "meta-0");
    EXPECT_FALSE(document.Dirty());
    // With empty history both directions must do nothing.
    document.Undo();
    document.Undo(true);
    EXPECT_EQ(document.Current(), SampleCalibration());
}

TEST_F(CalibrationDocumentTest, SixtyFiveEditsKeepSixtyFour)
{
    // The states left behind are the sample and Step(1) to Step(64), 65 in all. Only 64 are kept,
    // so the sample drops out and 64 undos end at Step(1).
    for (int i = 1; i <= 65; ++i) document.ReplaceState(Step(i), "meta-0");
    for (int i = 0; i < 64; ++i) document.Undo();
    EXPECT_EQ(document.Current(), Step(1));
    document.Undo(); // the state before the first edit is gone
    EXPECT_EQ(document.Current(), Step(1));
    EXPECT_TRUE(document.Dirty());
    // The undo that found nothing must not have added a redo entry: exactly 64 redos lead from
    // Step(1) to Step(65).
    for (int i = 0; i < 64; ++i) document.Undo(true);
    EXPECT_EQ(document.Current(), Step(65));
    document.Undo(true);
    EXPECT_EQ(document.Current(), Step(65));
}

TEST_F(CalibrationDocumentTest, AGestureIsOneStep)
{
    document.ReplaceState(Step(1), "meta-0");
    document.BeginGesture();
    // These nineteen replacements share one history entry, which holds Step(1).
    for (int i = 2; i <= 20; ++i) document.ReplaceState(Step(i), "meta-0");
    document.EndGesture();
    // Comes after EndGesture, so it is a step of its own; the first undo stops at Step(20) instead
    // of jumping to Step(1).
    document.ReplaceState(Step(21), "meta-0");

    document.Undo();
    EXPECT_EQ(document.Current(), Step(20));
    document.Undo();
    EXPECT_EQ(document.Current(), Step(1)); // back to before the gesture
    document.Undo(true);
    EXPECT_EQ(document.Current(), Step(20));
}

TEST_F(CalibrationDocumentTest, UndoEndsAGesture)
{
    document.BeginGesture();
    document.ReplaceState(Step(1), "meta-0");
    document.Undo();
    // If the gesture were still open, this edit and the next would merge and the last undo would
    // not land on Step(2).
    document.ReplaceState(Step(2), "meta-0");
    document.ReplaceState(Step(3), "meta-0");
    document.Undo();
    EXPECT_EQ(document.Current(), Step(2));
}

TEST_F(CalibrationDocumentTest, ANewEditClearsRedo)
{
    document.ReplaceState(Step(1), "meta-0");
    document.ReplaceState(Step(2), "meta-0");
    document.Undo();
    // The undo left Step(2) ready for redo. This edit starts from Step(1) and discards it, so the
    // redo below has nothing to do.
    document.ReplaceState(Step(3), "meta-0");
    document.Undo(true);
    EXPECT_EQ(document.Current(), Step(3));
    document.Undo();
    EXPECT_EQ(document.Current(), Step(1));
}

TEST_F(CalibrationDocumentTest, AnEqualStateChangesNothing)
{
    document.ReplaceState(Step(1), "meta-0");
    document.Undo();
    document.ReplaceState(SampleCalibration(), std::string("meta-0")); // neither clears redo nor pushes
    document.Undo(true);
    EXPECT_EQ(document.Current(), Step(1));
    document.Undo();
    document.Undo();
    EXPECT_EQ(document.Current(), SampleCalibration());
    EXPECT_FALSE(document.Dirty());
}

TEST_F(CalibrationDocumentTest, MetadataAloneIsAStep)
{
    // The calibration is equal here, so the metadata alone decides that this is a change.
    document.ReplaceState(SampleCalibration(), "meta-1");
    EXPECT_TRUE(document.Dirty());
    EXPECT_EQ(document.MetadataState(), "meta-1");
    // Absent metadata is a value of its own that can be set and undone.
    document.ReplaceState(SampleCalibration(), std::nullopt);
    EXPECT_EQ(document.MetadataState(), std::nullopt);
    document.Undo();
    EXPECT_EQ(document.MetadataState(), "meta-1");
    document.Undo();
    EXPECT_EQ(document.MetadataState(), "meta-0");
    EXPECT_FALSE(document.Dirty());
}

TEST_F(CalibrationDocumentTest, DirtyFollowsTheSavedState)
{
    document.ReplaceState(Step(1), "meta-0");
    EXPECT_TRUE(document.Dirty());
    document.Undo();
    EXPECT_FALSE(document.Dirty());
    document.Undo(true);
    // Moves the saved state to Step(1) but keeps the history, so undoing to the original sample
    // now makes the document dirty.
    document.MarkSaved();
    EXPECT_FALSE(document.Dirty());
    document.Undo();
    EXPECT_TRUE(document.Dirty());
    document.Undo(true);
    EXPECT_FALSE(document.Dirty());
}

TEST_F(CalibrationDocumentTest, MarkSavedEndsAGesture)
{
    document.BeginGesture();
    document.ReplaceState(Step(1), "meta-0");
    document.MarkSaved();
    // In a gesture that was still open this would join the entry of Step(1), and the undo would go
    // back to the sample.
    document.ReplaceState(Step(2), "meta-0");
    document.Undo();
    EXPECT_EQ(document.Current(), Step(1));
}

TEST_F(CalibrationDocumentTest, RefusedStatesChangeNothing)
{
    document.ReplaceState(Step(1), "meta-0");
    VehicleCalibration other = Step(2);
    // Replaces the last digit of the hash with another hex digit. The record stays valid by
    // itself; it is refused because it differs from the document's hash.
    other.SourceHash[63] = 'A';
    EXPECT_EQ(InvalidDataMessage([&] { document.ReplaceState(other, "meta-0"); }), "Borrador incompatible");
    other = Step(2);
    other.SourceRelease = 8;
    EXPECT_EQ(InvalidDataMessage([&] { document.ReplaceState(other, "meta-0"); }), "Borrador incompatible");
    VehicleCalibration invalid = Step(2);
    // A front axle needs a negative Z. The new metadata passed along must be dropped together with
    // the calibration.
    invalid.Rig->Front.Z = 0.5f;
    EXPECT_EQ(InvalidDataMessage([&] { document.ReplaceState(invalid, "meta-9"); }), "Valor fuera de rango: POSICIÓN Z");

    EXPECT_EQ(document.Current(), Step(1));
    EXPECT_EQ(document.MetadataState(), "meta-0");
    // One undo reaches the sample and a second finds nothing, so the refused calls left no history
    // entries.
    document.Undo();
    EXPECT_EQ(document.Current(), SampleCalibration());
    document.Undo();
    EXPECT_EQ(document.Current(), SampleCalibration());
}

} // namespace
} // namespace kitmoor
