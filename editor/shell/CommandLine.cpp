/*
 * Looks options up by scanning the arguments from the front; both methods compare whole strings,
 * case included.
 */
#include "editor/shell/CommandLine.h"

#include <algorithm>

namespace kitmoor {

bool CommandLine::Present(std::string_view option) const
{
    return std::find(arguments_.begin(), arguments_.end(), option) != arguments_.end();
}

std::optional<std::string> CommandLine::Option(std::string_view option) const
{
    const auto found = std::find(arguments_.begin(), arguments_.end(), option);
    // The end test must come first, because stepping past the end iterator is undefined.
    if (found == arguments_.end() || std::next(found) == arguments_.end()) return std::nullopt;
    return *std::next(found);
}

} // namespace kitmoor
