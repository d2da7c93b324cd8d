/*
 * Keeps a current state between an undo and a redo stack, and a saved copy to tell whether there
 * are changes. Edits enter through ReplaceState, which pushes the old state, while Undo moves
 * states from one stack to the other.
 */
#include "shared/catalog/CalibrationDocument.h"

#include "support/Errors.h"

#include <utility>

namespace kitmoor {

// The current state copies both arguments before the saved state moves from them, which relies on
// current_ being declared before saved_.
CalibrationDocument::CalibrationDocument(VehicleCalibration base, VehicleCalibration saved,
                                         std::optional<std::string> metadataState)
    : base_(std::move(base)), current_{saved, metadataState}, saved_{std::move(saved), std::move(metadataState)}
{
}

bool CalibrationDocument::Dirty() const
{
    return !(current_.Calibration == saved_.Calibration) || current_.Metadata != saved_.Metadata;
}

void CalibrationDocument::ReplaceState(VehicleCalibration next, std::optional<std::string> metadataState)
{
    next.Validate();
    if (next.VehicleId != base_.VehicleId || next.SourceRelease != base_.SourceRelease ||
        next.SourceHash != base_.SourceHash)
        throw InvalidDataError("Borrador incompatible");
    // An unchanged state keeps the redo history and uses up no gesture step.
    if (next == current_.Calibration && metadataState == current_.Metadata) return;

    redo_.clear();
    // Only a gesture's first change pushes, so after a drag from 1 through 2 to 3, one undo
    // returns to 1.
    if (!(gesture_ && gesturePushed_)) {
        undo_.push_back(std::move(current_));
        if (undo_.size() > HistoryLimit) undo_.pop_front();
        gesturePushed_ = true;
    }
    current_ = State{std::move(next), std::move(metadataState)};
}

void CalibrationDocument::Undo(bool redo)
{
    gesture_ = false;
    gesturePushed_ = false;
    std::deque<State>& source = redo ? redo_ : undo_;
    std::deque<State>& target = redo ? undo_ : redo_;
    if (source.empty()) return;
    target.push_back(std::move(current_));
    current_ = std::move(source.back());
    source.pop_back();
}

void CalibrationDocument::MarkSaved()
{
    // Ending the gesture makes the next change push the saved state, so undo can return to it.
    gesture_ = false;
    gesturePushed_ = false;
    saved_ = current_;
}

void CalibrationDocument::BeginGesture()
{
    gesture_ = true;
    gesturePushed_ = false;
}

void CalibrationDocument::EndGesture()
{
    gesture_ = false;
    gesturePushed_ = false;
}

} // namespace kitmoor
