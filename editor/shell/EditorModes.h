#pragma once

#include <optional>
#include <string>

namespace kitmoor {

// The frame's mode flags and the typing states it consults. Update and Draw read all of them to
// give each frame to exactly one screen; each screen sets only its own.
struct EditorModes {
    bool catalogHomeOn = true;
    bool articleStudioOpen = false;
    // The sound trim and loop editor.
    bool loopEditor = false;
    bool driveActive = false;
    bool catalogReview = false;
    bool comparisonPickerOpen = false;
    bool comparisonShown = false;
    bool filmStudio = false;
    bool readinessOpen = false;
    bool interiorEditorOpen = false;
    bool equipmentOpen = false;
    bool formOpen = false;
    bool categoryPickerOpen = false;
    // The catalog row whose action menu is open.
    std::optional<std::string> actionItemId;
    bool closeConfirm = false;
    bool searchActive = false;
    // Shown while the shared catalog refreshes in place.
    std::optional<std::string> loadingMessage;

    // Control ids (400 to 433) of the inspector field being typed and of the slider being dragged.
    int numberField = -1;
    int sliderField = -1;
    // The typed text of numberField, at most 16 characters; while replaceNumber is set the next
    // typed character replaces the whole text.
    std::string numberText;
    bool replaceNumber = false;
    // Indices of the interior editor's typed field and dragged slider.
    int interiorField = -1;
    int interiorSlider = -1;
    bool equipmentTyping = false;
    // Index of the article studio's active text field.
    int articleField = -1;

    // A text field takes the keyboard, so letters type instead of moving the focus. The loop
    // editor's field is its own state's, which the frame reads beside this.
    bool Typing() const
    {
        return driveActive || searchActive || numberField >= 0 ||
               interiorField >= 0 || formOpen || (equipmentOpen && equipmentTyping) || articleField >= 0;
    }
};

} // namespace kitmoor
