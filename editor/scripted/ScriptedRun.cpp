/*
 * Gives scripted drivers their shared steps: a gate that holds or ends the run, mouse inputs aimed
 * at a control's centre, typed text and a failing check. The functions keep no state of their own;
 * they read the game's frame count, pending capture and control bounds, and report failure by
 * throwing.
 */
#include "editor/scripted/ScriptedRun.h"

#include "editor/shell/CatalogEditorGame.h"
#include "support/Errors.h"
#include "support/Text.h"

#include <string>

namespace kitmoor {

bool ScriptedRun::Holds(const CatalogEditorGame& game, const ScriptedGate& gate)
{
    // The order decides which test wins: with 'L' first an overdue run throws even while a capture
    // is pending, with 'C' first it goes on holding.
    for (const char test : gate.Order) {
        switch (test) {
        case 'L':
            // A limit of 600 lets frame 600 through and throws at 601.
            if (game.FrameCount() > gate.Limit) throw IoError(std::string(gate.Timeout));
            break;
        case 'C':
            if (game.Context().pendingCapture) return true;
            break;
        case 'W':
            if (WarmingUp(game)) return true;
            break;
        default: throw InvalidArgumentError("Unknown scripted gate test: " + std::string(1, test));
        }
    }
    return false;
}

bool ScriptedRun::WarmingUp(const CatalogEditorGame& game) { return game.FrameCount() < WarmUpFrames; }

Vector2 ScriptedRun::Centre(Rectangle r)
{
    // The halves are integer divisions: X 18 and width 304 give 170, and a width of 5 adds 2.
    return {static_cast<float>(r.X + r.Width / 2), static_cast<float>(r.Y + r.Height / 2)};
}

MenuInput ScriptedRun::Click(Rectangle rectangle) { return MenuInput::PointedAt(Centre(rectangle), true, true); }

MenuInput ScriptedRun::Click(const CatalogEditorGame& game, int id) { return Click(game.Bounds(id)); }

MenuInput ScriptedRun::Press(Rectangle rectangle) { return MenuInput::PointedAt(Centre(rectangle), true, false); }

MenuInput ScriptedRun::Press(const CatalogEditorGame& game, int id) { return Press(game.Bounds(id)); }

void ScriptedRun::Type(CatalogEditorGame& game, std::string_view text)
{
    const std::u16string units = Text::ToUtf16(text);
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t code = units[i];
        // ToUtf16 pairs every surrogate, so a high one always has its low one next.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units.size()) {
            const char32_t low = units[++i];
            // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        game.TextInput(code);
    }
}

void ScriptedRun::Check(std::string_view tag, bool condition, std::string_view message)
{
    if (!condition) throw IoError(std::string(tag) + ": " + std::string(message));
}

} // namespace kitmoor
