#pragma once

#include "support/JsonNode.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace kitmoor {

// "--import-test": the glTF body import from decoding to a saved, driveable local car, headless,
// in its own temporary workspace. An optional file replaces the generated body as the imported car.
struct ImportTests {
    // 0 after its pass line; 1 with the failure on standard error.
    static int Run(const std::optional<std::filesystem::path>& glb);

    // A glTF binary file of the document and the buffer: the JSON chunk padded with spaces, the
    // BIN chunk (also when empty) with zeros. The file is closed before a failure leaves.
    static void Write(const JsonNode& document, const std::filesystem::path& path, std::span<const std::uint8_t> bin);
};

} // namespace kitmoor
