#pragma once

#include "shared/ui/UiChoice.h"
#include "support/JsonNode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

// The five rows of the paint tab that are not sliders, decided on the article's "model" values:
// what they show and what choosing or toggling them writes.
struct PaintControls {
    enum class Control { None, Mode, Inherit, Part, Isolate, Protect };

    static constexpr std::string_view ModeTitle = "ACABADO DEL ARTÍCULO";
    static constexpr std::string_view ModeHelp = "El acabado de esta pieza es independiente del auto.";
    static constexpr std::string_view PartTitle = "MATERIAL A INSPECCIONAR";
    static constexpr std::string_view PartHelp = "La selección aísla esta parte para que puedas identificarla.";

    static Control Of(std::string_view key);
    // The stored mode truncated, or -1 without one.
    static int StoredMode(const JsonNode* model);
    // The game's finish brings its own material values; the others keep the stored ones.
    static void ChooseMode(JsonNode& model, int mode);
    // Turning the tint on over the imported materials also turns the game's finish on.
    static void ToggleInherit(JsonNode& model);
    // The protected part indexes, ascending; none when absent.
    static std::vector<std::int32_t> ProtectedParts(const JsonNode* model);
    static bool Protected(const JsonNode* model, int part);
    static void ToggleProtected(JsonNode& model, int part);
    // One row per mesh part of the preview.
    static std::vector<UiChoice> PartChoices(int partCount, const JsonNode* model);
    // The row's value text; none for a key that is no special control.
    static std::optional<std::string> ValueText(std::string_view key, const JsonNode* model, int selectedPart,
                                                int partCount, bool isolate);
};

} // namespace kitmoor
