#pragma once

#include "shared/catalog/VehicleCalibration.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

namespace kitmoor {

// The editing state of one car: the calibration with its undo and redo history, the last saved
// state and the car's metadata state text, so one step can change both together. Not shared
// between threads.
class CalibrationDocument {
public:
    static constexpr std::size_t HistoryLimit = 64;

    // Base fixes the car's identity; saved is the starting state, also taken as saved.
    CalibrationDocument(VehicleCalibration base, VehicleCalibration saved, std::optional<std::string> metadataState);

    const VehicleCalibration& Base() const { return base_; }
    const VehicleCalibration& Current() const { return current_.Calibration; }
    const std::optional<std::string>& MetadataState() const { return current_.Metadata; }
    bool Dirty() const;

    // One undo step, or none while a gesture that already pushed one goes on. The calibration
    // must be valid and of the base's car, release and source; a failure changes nothing.
    void ReplaceState(VehicleCalibration next, std::optional<std::string> metadataState);
    // Back one step, or forward one step with redo set; also ends any gesture.
    void Undo(bool redo = false);
    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    void MarkSaved();

    // A slider drag or another continuous edit: everything until EndGesture is one undo step.
    void BeginGesture();
    void EndGesture();

private:
    struct State {
        VehicleCalibration Calibration;
        std::optional<std::string> Metadata;
    };

    VehicleCalibration base_;
    State current_;
    State saved_;
    std::deque<State> undo_;
    std::deque<State> redo_;
    bool gesture_ = false;
    bool gesturePushed_ = false;
};

} // namespace kitmoor
