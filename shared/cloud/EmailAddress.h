#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kitmoor {

// A plain addr-spec: a dot-atom or quoted local part, "@", and a dot-atom or domain-literal
// domain. Display names, angle brackets, comments and folding white space are no part of it.
struct EmailAddress {
    std::string LocalPart;
    std::string Domain;

    // The address the whole text spells, or none. Non-ASCII UTF-8 counts as atom text.
    static std::optional<EmailAddress> Parse(std::string_view text);

    std::string ToString() const { return LocalPart + "@" + Domain; }
    bool operator==(const EmailAddress&) const = default;
};

} // namespace kitmoor
