#pragma once

#include <string_view>

namespace kitmoor {

// The connection file built into the executable at build time.
struct BundledConnection {
    // The file's bytes as embedded; empty when the build embedded none.
    static std::string_view Text();
};

} // namespace kitmoor
