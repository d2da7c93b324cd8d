#pragma once

#include "framework/math/Color.h"
#include "shared/ui/NativeUi.h"

namespace kitmoor {

// The colours of the editor's catalog home and car screens.
struct EditorPalette {
    // Primary fills, active frames, titles and the status line.
    static constexpr Color Accent = NativeUi::PrimaryYellow;
    // Focus frames and ticked boxes.
    static constexpr Color Focus = NativeUi::AccentCyan;
    static constexpr Color Light = NativeUi::Cream;
    static constexpr Color Muted = NativeUi::LavenderGrey;
    // Dark text on yellow, the catalog home's background and the dimming behind dialogs.
    static constexpr Color Dark = NativeUi::Ink;
    // Dark text of a primary studio button and the car screens' background.
    static constexpr Color StudioDark{23, 23, 41};
    // Button and dialog fill.
    static constexpr Color Fill = NativeUi::ButtonFill;
    static constexpr Color StudioFill{23, 21, 38};
    static constexpr Color ButtonFrame = NativeUi::ButtonHover;
    // Studio button and check box frame.
    static constexpr Color Frame{64, 58, 84};
    static constexpr Color Error{255, 100, 134};
};

} // namespace kitmoor
