/*
 * Holds the readiness panel's rules as functions of their arguments, with no stored state. Compose
 * builds the list of issues, the page functions cut it into pages, and the text functions word its
 * count and its rows. The code carried by each issue then decides, through CarCorrection or
 * ArticleCorrection, which screen or action its correction leads to. ChangeKey gives a caller a
 * string to compare.
 */
#include "editor/shell/ReadinessPanel.h"

#include "shared/catalog/ArticleKinds.h"
#include "support/JsonWriter.h"

#include <algorithm>

namespace kitmoor {

namespace {

std::string Pending(std::size_t issues)
{
    return std::to_string(issues) + (issues == 1 ? " PENDIENTE" : " PENDIENTES") + " DE CONTENIDO";
}

} // namespace

std::string ReadinessPanel::ChangeKey(std::string_view itemId, const JsonNode* document, std::string_view studioError)
{
    std::string key(itemId);
    key += ':';
    if (document) key += JsonWriter::Compact(document);
    key += ':';
    key += studioError;
    return key;
}

std::vector<ReadinessPanel::Issue> ReadinessPanel::Compose(std::vector<Issue> details, std::string_view itemId,
                                                           std::string_view studioError,
                                                           std::span<const std::string> reviewed)
{
    std::vector<Issue> issues;
    issues.reserve(details.size() + reviewed.size() + 1);
    if (!studioError.empty()) issues.push_back({std::string(itemId), std::string(studioError), "preview", 0});
    for (Issue& issue : details) issues.push_back(std::move(issue));
    // The count is taken before any server message is added, so each one is compared with the
    // studio and catalog issues alone, not with the server messages already appended.
    const std::size_t current = issues.size();
    for (const std::string& message : reviewed) {
        const auto end = issues.begin() + static_cast<std::ptrdiff_t>(current);
        // The comparison uses the bare message; the prefix goes on only afterwards, otherwise no
        // server message would ever match a current issue.
        if (std::any_of(issues.begin(), end, [&](const Issue& issue) { return issue.Message == message; })) continue;
        issues.push_back({std::string(itemId), std::string(ServerPrefix) + message, "server-check", 0});
    }
    return issues;
}

int ReadinessPanel::PageCount(std::size_t count, int perPage)
{
    // Adding perPage - 1 rounds the division up: 7 issues at 3 per page give 9 / 3 = 3 pages. With
    // none, 2 / 3 is 0 and max raises it to 1, which keeps ClampPage's upper bound from going
    // below 0. perPage must be positive.
    return std::max(1, static_cast<int>((count + perPage - 1) / perPage));
}

int ReadinessPanel::ClampPage(int page, std::size_t count, int perPage)
{
    return std::clamp(page, 0, PageCount(count, perPage) - 1);
}

int ReadinessPanel::StepPage(int page, int step, std::size_t count, int perPage)
{
    // Reduces any step to -1, 0 or 1, so a step of 5 still turns one page.
    const int sign = (step > 0) - (step < 0);
    return ClampPage(page + sign, count, perPage);
}

std::string ReadinessPanel::BadgeText(bool document, std::size_t issues)
{
    if (!document) return "CATÁLOGO BASE";
    if (issues == 0) return "CONTENIDO SIN PROBLEMAS";
    return Pending(issues);
}

std::string ReadinessPanel::Summary(bool document, std::size_t issues)
{
    if (!document) return "RECURSO DEL CATÁLOGO BASE";
    if (issues == 0) return "SIN PROBLEMAS DE CONTENIDO DETECTADOS";
    return Pending(issues);
}

// The result is a view into the caller's message, so that text must outlive it. The name is
// removed only together with the ": " that follows it.
std::string_view ReadinessPanel::Shown(std::string_view message, std::string_view name)
{
    const std::string prefix = std::string(name) + ": ";
    if (message.starts_with(prefix)) message.remove_prefix(prefix.size());
    return message;
}

Rectangle ReadinessPanel::Badge(bool interiorEditor, bool articleOrEquipment)
{
    const int x = interiorEditor ? 556 : articleOrEquipment ? 650 : 494;
    return Rectangle(x, 18, 244, 44);
}

ReadinessPanel::CarRoute ReadinessPanel::CarCorrection(std::string_view code)
{
    if (code == "server-check") return CarRoute::Review;
    if (code == "thumbnail") return CarRoute::Save;
    if (code == "equipment" || code == "equipment-review") return CarRoute::Equipment;
    return CarRoute::DataForm;
}

ReadinessPanel::ArticleRoute ReadinessPanel::ArticleCorrection(std::string_view code)
{
    if (code == "server-check") return ArticleRoute::Review;
    if (code == "thumbnail") return ArticleRoute::Save;
    if (code == "particle-model") return ArticleRoute::ParticleModel;
    // A preview issue leaves the author on the tab already open.
    if (code == "preview") return ArticleRoute::KeepTab;
    if (code == "presentation" || code == "particles") return ArticleRoute::EffectTab;
    return ArticleRoute::DataTab;
}

int ReadinessPanel::EffectTab(std::string_view kind)
{
    if (ArticleKinds::Effect(kind)) return EffectsTab;
    return kind != "pack" ? AudioTab : DataTab;
}

} // namespace kitmoor
