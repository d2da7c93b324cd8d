#pragma once

#include "framework/math/Matrix.h"
#include "shared/catalog/ArticleField.h"
#include "support/JsonNode.h"

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kitmoor {

// The nine article kinds: the selection slot each fills, whether it carries a model or particle
// emitters, and the editable numeric members of an article's objects.
struct ArticleKinds {
    // The studio addresses kinds by their position here.
    static constexpr std::array<std::string_view, 9> Kinds = {"wheel", "cannon", "projectile", "tombstone", "nitro",
                                                              "explosion", "engine", "sound", "pack"};
    static constexpr std::array<std::string_view, 9> Names = {"RUEDAS", "CAÑONES", "PROYECTILES", "LÁPIDAS", "NITROS",
                                                              "EXPLOSIONES", "MOTORES", "SONIDOS", "PACKS"};

    // The members of an article's "model" object, of its "audio" object, and of every emitter.
    static const std::vector<ArticleField>& ModelFields();
    static const std::vector<ArticleField>& AudioFields();
    static const std::vector<ArticleField>& EmitterFields();

    // The display name of a kind; a kind outside Kinds is an InvalidArgumentError.
    static std::string_view Name(std::string_view kind);
    // The GarageSelection slot the kind fills (1 to 7), or -1 (sound, pack, unknown or absent).
    static int Row(std::optional<std::string_view> kind);
    // Wheels, cannons, projectiles and tombstones carry a 3-D model.
    static bool Model(std::optional<std::string_view> kind);
    // Nitros, explosions and projectiles carry particle emitters.
    static bool Effect(std::optional<std::string_view> kind);

    // One member per field, in order, holding its default as a float number.
    static JsonPtr Defaults(std::span<const ArticleField> fields);
    // Every field read with F must be finite and inside its inclusive range; the first that is not
    // fails with InvalidDataError "Fuera de rango: <label>". A missing member reads its default.
    static void ValidateFields(const JsonNode* node, std::span<const ArticleField> fields);
    // Scale, then the yaw-pitch-roll rotation (degrees in the document), then the translation.
    static Matrix Transform(const JsonNode* model);

    // The lenient number reader of the catalog documents: the member as a float. Missing, null,
    // objects and arrays give the fallback; a string or boolean is an InvalidDataError
    // "Número inválido: <name>". A node that is not an object is an InvalidOperationError.
    static float F(const JsonNode* node, std::string_view name, float fallback);
};

} // namespace kitmoor
