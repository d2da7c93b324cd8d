#pragma once

#include "editor/vehicle/ImportedBody.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace kitmoor {

// Reads static, self-contained glTF 2.0 binary files (one embedded buffer; no skins, animations,
// morph targets or compression) into an ImportedBody, and writes mesh parts as the runtime mesh
// file "VSM1". Every refusal is an InvalidDataError with a sentence that tells the author what to
// change; memory running out is an OutOfMemoryError, which judges nothing. Nothing is written to disk.
struct GlbImporter {
    static constexpr std::int64_t MinFileBytes = 28;
    static constexpr std::int64_t MaxFileBytes = 134'217'728;
    static constexpr int MaxNodes = 2048;
    static constexpr int MaxNodeDepth = 128;
    static constexpr int MaxParts = 512;
    static constexpr std::int32_t MaxAccessorCount = 1'500'000;
    static constexpr std::int64_t MaxCorners = 1'500'000;
    static constexpr std::int64_t MaxImageBytes = 33'554'432;
    // Largest extent and lowest height of every import.
    static constexpr float NormalSize = 1.3f;
    static constexpr float NormalFloor = 0.08f;

    // Checks the file's size before reading it, then reads it once and parses it.
    static ImportedBody Read(const std::filesystem::path& path);
    // The same reader over bytes already in memory; they become the body's Source.
    static ImportedBody Parse(std::vector<std::uint8_t> bytes);

    static std::vector<std::uint8_t> MeshBytes(const std::vector<CatalogMeshPart>& parts);

    class Reader;
};

} // namespace kitmoor
