/*
 * Reads and edits the paint settings kept in an article's "model" JSON, and words them for
 * display. Of maps a row's key to a control, and ValueText uses that to pick the text. The edits
 * write straight into the node passed in, while the selected part and the isolate flag come from
 * the caller and are not stored here. Everything about protected parts goes through
 * ProtectedParts, whose sorted result the searches depend on.
 */
#include "editor/article/PaintControls.h"

#include "editor/vehicle/BodyFinish.h"
#include "shared/catalog/ArticleKinds.h"
#include "shared/catalog/NativePaint.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace kitmoor {

namespace {

void GameFinish(JsonNode& model)
{
    model.Set("metalness", BodyFinish::GameMetalness);
    model.Set("roughness", BodyFinish::GameRoughness);
}

} // namespace

PaintControls::Control PaintControls::Of(std::string_view key)
{
    if (key == "paintMode") return Control::Mode;
    if (key == "inheritColor") return Control::Inherit;
    if (key == "paintPart") return Control::Part;
    if (key == "paintIsolate") return Control::Isolate;
    if (key == "paintProtected") return Control::Protect;
    return Control::None;
}

int PaintControls::StoredMode(const JsonNode* model)
{
    // Absence is told apart from a stored 0 here, since the fallback of the read below would merge
    // them.
    if (!model || !model->Get("paintMode")) return -1;
    return static_cast<int>(ArticleKinds::F(model, "paintMode", 0.0f));
}

void PaintControls::ChooseMode(JsonNode& model, int mode)
{
    model.Set("paintMode", std::int32_t{mode});
    if (mode == BodyFinish::Game) GameFinish(model);
}

void PaintControls::ToggleInherit(JsonNode& model)
{
    // Anything from 0.5 up counts as on, so a missing value or 0.4 toggles to 1, and 1 toggles to
    // 0.
    model.Set("inheritColor", std::int32_t{ArticleKinds::F(&model, "inheritColor", 0.0f) >= 0.5f ? 0 : 1});
    // Covers both a missing mode (-1) and a stored 0.
    if (StoredMode(&model) <= 0) {
        model.Set("paintMode", std::int32_t{BodyFinish::Game});
        GameFinish(model);
    }
}

std::vector<std::int32_t> PaintControls::ProtectedParts(const JsonNode* model)
{
    // The set sorts and removes duplicates, and items that are not numbers are skipped: [3, 1, 3,
    // "x"] gives 1, 3.
    std::set<std::int32_t> parts;
    const JsonNode* stored = model ? model->Get("paintProtected") : nullptr;
    if (stored && stored->IsArray())
        for (const JsonPtr& item : stored->Items())
            if (item && item->IsNumber()) parts.insert(static_cast<std::int32_t>(std::trunc(item->GetDouble())));
    return {parts.begin(), parts.end()};
}

bool PaintControls::Protected(const JsonNode* model, int part)
{
    const std::vector<std::int32_t> parts = ProtectedParts(model);
    return std::binary_search(parts.begin(), parts.end(), part);
}

void PaintControls::ToggleProtected(JsonNode& model, int part)
{
    std::vector<std::int32_t> parts = ProtectedParts(&model);
    // The insertion point keeps the list ascending. Toggling 2 in [1, 3] gives [1, 2, 3]; toggling
    // 3 gives [1]. The end test must come before the dereference.
    const auto at = std::lower_bound(parts.begin(), parts.end(), part);
    if (at != parts.end() && *at == part) parts.erase(at);
    else parts.insert(at, part);
    // The array is rebuilt whole, so duplicates and non-numbers disappear from the model at the
    // first toggle. Removing the last part stores an empty array.
    JsonPtr array = JsonNode::Array();
    for (const std::int32_t index : parts) array->Push(index);
    model.Set("paintProtected", std::move(array));
}

std::vector<UiChoice> PaintControls::PartChoices(int partCount, const JsonNode* model)
{
    const std::vector<std::int32_t> parts = ProtectedParts(model);
    std::vector<UiChoice> choices;
    // Indexes count from 0 but labels from 1, so protected part 0 is shown as "Material 1".
    for (int i = 0; i < partCount; ++i)
        choices.push_back({"Material " + std::to_string(i + 1), std::binary_search(parts.begin(), parts.end(), i)
                                                                    ? "Conserva su apariencia original."
                                                                    : "Recibe el acabado del artículo."});
    return choices;
}

std::optional<std::string> PaintControls::ValueText(std::string_view key, const JsonNode* model, int selectedPart,
                                                    int partCount, bool isolate)
{
    switch (Of(key)) {
    case Control::Mode: {
        const std::optional<NativePaint> paint = NativePaint::FromModel(model);
        if (!paint) return "ACTUAL (SIN CAMBIOS)";
        // The clamp keeps the index within 0 to 2 for out-of-range modes; a mode of 7 shows the
        // name at 2.
        return std::string(NativePaint::ModeNames[static_cast<std::size_t>(std::clamp(paint->Mode, 0, 2))]);
    }
    case Control::Inherit: {
        const std::optional<NativePaint> paint = NativePaint::FromModel(model);
        return paint && paint->InheritColor ? "HEREDAR COLOR: SÍ" : "HEREDAR COLOR: NO";
    }
    case Control::Part:
        // A selection beyond the parts shows the last one, and with no parts the text reads 0 / 0.
        return "MATERIAL " + std::to_string(std::min(selectedPart + 1, partCount)) + " / " + std::to_string(partCount);
    case Control::Isolate: return isolate ? "VER SOLO ESTE MATERIAL" : "VER TODOS LOS MATERIALES";
    case Control::Protect:
        return Protected(model, selectedPart) ? "CONSERVAR ORIGINAL: SÍ" : "CONSERVAR ORIGINAL: NO";
    case Control::None: break;
    }
    return std::nullopt;
}

} // namespace kitmoor
