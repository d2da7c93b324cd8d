#pragma once

#include "framework/math/Rectangle.h"
#include "framework/math/Vector2.h"
#include "shared/render/MenuInput.h"

#include <string_view>

namespace kitmoor {

class CatalogEditorGame;

// The tests a driver makes before its step, in the order its row gives them: 'L' the frame limit,
// 'C' a pending capture, 'W' the warm-up. Without 'L' the limit is not read.
struct ScriptedGate {
    std::string_view Order;
    int Limit = 0;
    std::string_view Timeout = {};
};

// What every scripted driver repeats: the gate before its step, the two styles of step counter,
// the inputs its steps return and the check that ends the run.
struct ScriptedRun {
    // Counted frames 0 to 11 only render.
    static constexpr int WarmUpFrames = 12;

    // True when the driver returns the empty input this frame. Past the limit, an IoError with the
    // time-out text alone.
    static bool Holds(const CatalogEditorGame& game, const ScriptedGate& gate);
    static bool WarmingUp(const CatalogEditorGame& game);

    // Consume-per-call: the step to run now; the counter already names the next one.
    static int Consume(int& counter) { return counter++; }
    // A consume-per-call step that must wait: the same step runs on the next call.
    static MenuInput Wait(int& counter)
    {
        --counter;
        return {};
    }
    // Advance-on-success: the step has done its work; a waiting step simply returns.
    static MenuInput Advance(int& counter)
    {
        ++counter;
        return {};
    }

    // The rectangle's integer centre.
    static Vector2 Centre(Rectangle rectangle);
    // A click returned as the frame's input: pressed and held at the centre.
    static MenuInput Click(Rectangle rectangle);
    static MenuInput Click(const CatalogEditorGame& game, int id);
    // A press handed to a screen's own update: pressed, not held.
    static MenuInput Press(Rectangle rectangle);
    static MenuInput Press(const CatalogEditorGame& game, int id);
    // The text through the window's text entry, one code point at a time.
    static void Type(CatalogEditorGame& game, std::string_view text);
    // Nothing when the condition holds, else an IoError "<tag>: <message>".
    static void Check(std::string_view tag, bool condition, std::string_view message);
};

} // namespace kitmoor
