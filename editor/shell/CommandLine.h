#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

// The process arguments as the entry reads them. Position never matters: an option is present
// wherever it stands, even as another option's value.
class CommandLine {
public:
    explicit CommandLine(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}

    const std::vector<std::string>& Arguments() const { return arguments_; }

    // Some argument equals the option exactly.
    bool Present(std::string_view option) const;
    // The argument right after the option's first occurrence, whatever it is; nothing when the
    // option is absent or last.
    std::optional<std::string> Option(std::string_view option) const;

private:
    std::vector<std::string> arguments_;
};

} // namespace kitmoor
