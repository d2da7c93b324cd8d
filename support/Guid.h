#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kitmoor {

// A 128-bit identifier; the bytes are kept in the order its text shows them.
class Guid {
public:
    // The all-zero GUID.
    Guid() = default;

    // Version 4, from the operating system's random source.
    static Guid NewGuid();

    // "N": 32 lower-case hexadecimal digits; "D": the same as 8-4-4-4-12 with hyphens.
    std::string ToString(std::string_view format = "D") const;

    // Either form, in any letter case; nothing else (no braces, no white space).
    static std::optional<Guid> TryParse(std::string_view text);
    // As TryParse; throws InvalidDataError when the text is not a GUID.
    static Guid Parse(std::string_view text);

    bool IsEmpty() const { return *this == Guid(); }

    bool operator==(const Guid&) const = default;
    auto operator<=>(const Guid&) const = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

} // namespace kitmoor
