#pragma once

#include "framework/math/Vector3.h"
#include "shared/catalog/BodyCalibration.h"
#include "support/JsonNode.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kitmoor {

// The paint finish of an article's model: imported material, the game's finish or a custom one,
// optionally tinted by the carrying car's colour, with parts that keep their imported material.
struct NativePaint {
    // 0 imported material, 1 the game's finish, 2 custom finish.
    std::int32_t Mode = 0;
    bool InheritColor = false;
    Vector3 Tint{1.0f, 1.0f, 1.0f};
    float Metalness = 0.15f;
    float Roughness = 0.45f;
    // Mesh part indexes that keep their imported material.
    std::vector<std::int32_t> ProtectedParts;

    static constexpr std::array<std::string_view, 3> ModeNames = {
        "MATERIAL ORIGINAL", "ACABADO DEL JUEGO", "ACABADO PERSONALIZADO"};

    // What a painted part is drawn with.
    struct Material {
        float Metalness = 0.0f;
        float Roughness = 0.0f;
        Vector3 Color;

        bool operator==(const Material&) const = default;
    };

    // The "nativePaint" object of an article's entry.
    static JsonPtr Json(const NativePaint& paint);
    // None for an absent node. A missing member is an InvalidDataError, a member of the wrong JSON
    // kind an InvalidOperationError, a broken rule an InvalidDataError with the user's sentence.
    static std::optional<NativePaint> Parse(const JsonNode* node);
    // "Acabado de pintura inválido." unless every rule holds.
    static void Validate(const NativePaint& paint);

    // The legacy members of an article's "model"; none when it has no "paintMode". Not validated.
    static std::optional<NativePaint> FromModel(const JsonNode* model);
    // Writes the legacy members into the model, replacing those it already has.
    static void ApplyToModel(const NativePaint& paint, JsonNode& model);

    static Material Resolve(const NativePaint& paint, const BodyCalibration& body);

    std::string ToString() const;
    bool operator==(const NativePaint& other) const;
};

} // namespace kitmoor
