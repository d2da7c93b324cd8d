#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace kitmoor {

// The offline check of a local catalog folder: it counts the cars and articles (drafts
// included), compiles every article as the studio would without storing anything, verifies every
// referenced asset against its content address, lists the readiness problems of the ready items,
// writes a JSON report and prints one summary line. Only the report is written.
struct CatalogAudit {
    static constexpr std::string_view DefaultReport = "vokra-catalog-review.json";

    // No folder means "catalog" in the default workspace folder. The exit status: 1 when a
    // technical error was found, else 0; pending editorial review does not fail it. A referenced
    // name that is no asset name, or a report that cannot be written, throws.
    static int Run(const std::optional<std::filesystem::path>& folder, const std::filesystem::path& report);
};

} // namespace kitmoor
