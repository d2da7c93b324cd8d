#pragma once

#include "framework/math/Rectangle.h"
#include "shared/catalog/CatalogReadiness.h"
#include "support/JsonNode.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

// The readiness panel's own rules, apart from the window: the change key that spares a
// recomputation, the issues it adds to the catalog's, its pages, its texts and where each
// correction takes the author.
struct ReadinessPanel {
    using Issue = CatalogReadiness::Issue;

    static constexpr int PageSize = 3;
    static constexpr std::string_view ServerPrefix = "Última revisión del servidor: ";

    // The item, its document's compact text (nothing without one) and the studio's error message:
    // nothing else changes what the panel shows.
    static std::string ChangeKey(std::string_view itemId, const JsonNode* document, std::string_view studioError);
    // The catalog's issues with a studio error first, as a "preview" issue, and then the last
    // server review's messages that no current issue already carries.
    static std::vector<Issue> Compose(std::vector<Issue> details, std::string_view itemId, std::string_view studioError,
                                      std::span<const std::string> reviewed);

    // Pages of perPage rows: at least one; a page inside them; one step by the sign of step.
    static int PageCount(std::size_t count, int perPage = PageSize);
    static int ClampPage(int page, std::size_t count, int perPage = PageSize);
    static int StepPage(int page, int step, std::size_t count, int perPage = PageSize);

    // "CATÁLOGO BASE", "CONTENIDO SIN PROBLEMAS" or "N PENDIENTE(S) DE CONTENIDO".
    static std::string BadgeText(bool document, std::size_t issues);
    static std::string Summary(bool document, std::size_t issues);
    // The message without the item's own name in front of it.
    static std::string_view Shown(std::string_view message, std::string_view name);

    // The badge sits after the top bar's own buttons, which differ by screen.
    static Rectangle Badge(bool interiorEditor, bool articleOrEquipment);
    static Rectangle Action(int i) { return Rectangle(808, 342 + 100 * i, 336, 32); }

    // Where a correction takes the author on the car side and in the article studio.
    enum class CarRoute { Review, Save, Equipment, DataForm };
    enum class ArticleRoute { Review, Save, DataTab, ParticleModel, KeepTab, EffectTab };
    static CarRoute CarCorrection(std::string_view code);
    static ArticleRoute ArticleCorrection(std::string_view code);
    // The effects tab for effect kinds, else the audio tab, else data.
    static int EffectTab(std::string_view kind);

    static constexpr int EffectsTab = 1;
    static constexpr int AudioTab = 2;
    static constexpr int DataTab = 3;
};

} // namespace kitmoor
