#pragma once

#include "editor/vehicle/ComparisonPicker.h"
#include "shared/catalog/CatalogData.h"
#include "shared/render/CatalogRenderer.h"

#include <memory>
#include <optional>
#include <string>

namespace kitmoor {

// The comparison with a reference car: the picker's state and the reference shown. Whether the
// picker is open and a reference is shown are the frame's modes (comparisonPickerOpen,
// comparisonShown).
struct ComparisonState : ComparisonPicker {
    // Beside ("AL COSTADO") or overlaid ("SUPERPUESTO").
    bool comparisonSideBySide = true;
    std::optional<std::string> referenceId;
    std::unique_ptr<CatalogRenderer> referenceRenderer;
};

} // namespace kitmoor
