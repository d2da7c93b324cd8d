/*
 * Answers questions about article kinds and reads, checks and applies the numeric members of
 * article objects. Name and Row look a kind up through Position, whose index is shared by parallel
 * arrays. Defaults and ValidateFields run over whichever field table the caller passes, while
 * ValidateFields and Transform both read the document through F, so a missing member takes a
 * fallback in either.
 */
#include "shared/catalog/ArticleKinds.h"

#include "framework/math/Quaternion.h"
#include "support/Errors.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace kitmoor {

namespace {

// The product is formed in double and narrowed once at the end, which keeps the rounding error to
// that of a single float.
float Radians(float degrees) { return static_cast<float>(static_cast<double>(degrees) * (3.141592653589793 / 180.0)); }

// An absent kind and an unknown one both come back empty, so callers have a single case to handle.
// Otherwise the index is valid in Kinds, Names and the Rows table alike, which holds only while
// the three keep the same order.
std::optional<std::size_t> Position(std::optional<std::string_view> kind)
{
    if (!kind) return std::nullopt;
    const auto found = std::find(ArticleKinds::Kinds.begin(), ArticleKinds::Kinds.end(), *kind);
    if (found == ArticleKinds::Kinds.end()) return std::nullopt;
    return static_cast<std::size_t>(found - ArticleKinds::Kinds.begin());
}

} // namespace

// The table is built on the first call and lives until the program ends, so the reference can be
// kept. Transform repeats the defaults of scale, position and angles as its own fallbacks; change
// them in both places, or an omitted member would be validated as one value and drawn as another.
const std::vector<ArticleField>& ArticleKinds::ModelFields()
{
    static const std::vector<ArticleField> fields = {
        {"scale", "ESCALA", 0.01f, 5.0f, 1.0f, 0.01f},
        {"x", "CENTRO X", -3.0f, 3.0f, 0.0f, 0.01f},
        {"y", "CENTRO Y", -3.0f, 3.0f, 0.0f, 0.01f},
        {"z", "CENTRO Z", -3.0f, 3.0f, 0.0f, 0.01f},
        {"yaw", "GIRO Y", -180.0f, 180.0f, 0.0f, 1.0f},
        {"pitch", "GIRO X", -180.0f, 180.0f, 0.0f, 1.0f},
        {"roll", "GIRO Z", -180.0f, 180.0f, 0.0f, 1.0f},
        {"red", "PINTURA R", 0.0f, 1.0f, 1.0f, 0.01f},
        {"green", "PINTURA G", 0.0f, 1.0f, 1.0f, 0.01f},
        {"blue", "PINTURA B", 0.0f, 1.0f, 1.0f, 0.01f},
        {"roughness", "RUGOSIDAD", 0.0f, 1.0f, 0.45f, 0.01f},
        {"metalness", "METALIZADO", 0.0f, 1.0f, 0.15f, 0.01f},
    };
    return fields;
}

const std::vector<ArticleField>& ArticleKinds::AudioFields()
{
    static const std::vector<ArticleField> fields = {
        {"volume", "VOLUMEN", 0.0f, 1.0f, 0.5f, 0.01f},
        {"rate", "VELOCIDAD", 0.5f, 2.0f, 1.0f, 0.01f},
        {"tone", "TONO Hz", 20.0f, 2000.0f, 120.0f, 1.0f},
        {"noise", "RUIDO", 0.0f, 1.0f, 0.2f, 0.01f},
        {"duration", "DURACIÓN s", 0.05f, 8.0f, 1.0f, 0.01f},
        {"attack", "ATAQUE s", 0.001f, 1.0f, 0.01f, 0.01f},
        {"decay", "CAÍDA", 0.0f, 8.0f, 2.0f, 0.01f},
        {"wave", "ONDA 0 SENO / 1 SIERRA / 2 CUADRADA", 0.0f, 2.0f, 0.0f, 1.0f},
        {"idle", "MOTOR EN REPOSO", 0.5f, 2.0f, 1.0f, 0.01f},
        {"speed", "TONO POR VELOCIDAD", 0.0f, 0.1f, 0.04f, 0.001f},
        {"boost", "TONO CON NITRO", 0.0f, 1.0f, 0.3f, 0.01f},
    };
    return fields;
}

// Some keys also occur in the audio table with other limits: "rate" runs from 0 to 180 here but
// from 0.5 to 2 there. An object must therefore be checked against the table of its own type.
const std::vector<ArticleField>& ArticleKinds::EmitterFields()
{
    static const std::vector<ArticleField> fields = {
        {"shape", "FORMA DE PARTÍCULA", 0.0f, 6.0f, 0.0f, 1.0f},
        {"modelTint", "COLOR DEL MODELO", 0.0f, 1.0f, 0.0f, 1.0f},
        {"randomRotation", "ROTACIÓN INICIAL", 0.0f, 1.0f, 1.0f, 1.0f},
        {"directionPitch", "DIRECCIÓN VERTICAL", -180.0f, 180.0f, 0.0f, 1.0f},
        {"directionYaw", "DIRECCIÓN HORIZONTAL", -180.0f, 180.0f, 0.0f, 1.0f},
        {"shading", "VOLUMEN · SOMBREADO", 0.0f, 1.0f, 0.0f, 0.01f},
        {"rate", "EMISIÓN POR SEGUNDO", 0.0f, 180.0f, 60.0f, 1.0f},
        {"count", "PARTÍCULAS POR EXPLOSIÓN", 1.0f, 200.0f, 35.0f, 1.0f},
        {"life", "VIDA s", 0.03f, 5.0f, 0.55f, 0.01f},
        {"variation", "VARIACIÓN", 0.0f, 1.0f, 0.25f, 0.01f},
        {"size", "TAMAÑO INICIAL", 0.005f, 2.0f, 0.06f, 0.01f},
        {"endSize", "TAMAÑO FINAL", 0.005f, 4.0f, 0.01f, 0.01f},
        {"thicknessMode", "GROSOR DEL TUBO", 0.0f, 2.0f, 0.0f, 1.0f},
        {"thickness", "DIÁMETRO DEL TUBO", 0.005f, 2.0f, 0.12f, 0.01f},
        {"endThickness", "DIÁMETRO FINAL DEL TUBO", 0.005f, 4.0f, 0.12f, 0.01f},
        {"bubbleRim", "BORDE DE LA BURBUJA", 0.0f, 1.0f, 0.75f, 0.01f},
        {"pitch", "INCLINACIÓN X", -180.0f, 180.0f, 0.0f, 1.0f},
        {"yaw", "ORIENTACIÓN Y", -180.0f, 180.0f, 0.0f, 1.0f},
        {"roll", "INCLINACIÓN Z", -180.0f, 180.0f, 0.0f, 1.0f},
        {"speed", "VELOCIDAD", 0.0f, 15.0f, 2.0f, 0.01f},
        {"spread", "DISPERSIÓN", 0.0f, 1.0f, 0.25f, 0.01f},
        {"gravity", "GRAVEDAD", -10.0f, 20.0f, 0.0f, 0.01f},
        {"drag", "RESISTENCIA", 0.0f, 10.0f, 0.5f, 0.01f},
        {"opacity", "OPACIDAD", 0.0f, 1.0f, 0.9f, 0.01f},
        {"endOpacity", "OPACIDAD FINAL", 0.0f, 1.0f, 0.0f, 0.01f},
        {"spin", "ROTACIÓN", -20.0f, 20.0f, 0.0f, 0.01f},
        {"x", "EMISOR X", -3.0f, 3.0f, 0.0f, 0.01f},
        {"y", "EMISOR Y", -3.0f, 3.0f, 0.0f, 0.01f},
        {"z", "EMISOR Z", -3.0f, 3.0f, 0.0f, 0.01f},
        {"red", "COLOR INICIAL R", 0.0f, 1.0f, 1.0f, 0.01f},
        {"green", "COLOR INICIAL G", 0.0f, 1.0f, 0.3f, 0.01f},
        {"blue", "COLOR INICIAL B", 0.0f, 1.0f, 0.03f, 0.01f},
        {"endRed", "COLOR FINAL R", 0.0f, 1.0f, 0.4f, 0.01f},
        {"endGreen", "COLOR FINAL G", 0.0f, 1.0f, 0.02f, 0.01f},
        {"endBlue", "COLOR FINAL B", 0.0f, 1.0f, 0.0f, 0.01f},
        {"additive", "MEZCLA 0 ALFA / 1 ADITIVA", 0.0f, 1.0f, 1.0f, 1.0f},
    };
    return fields;
}

std::string_view ArticleKinds::Name(std::string_view kind)
{
    const std::optional<std::size_t> position = Position(kind);
    if (!position) throw InvalidArgumentError("Unknown article kind: " + std::string(kind));
    return Names[*position];
}

int ArticleKinds::Row(std::optional<std::string_view> kind)
{
    // Listed in the order of Kinds, but the slot is not simply the index plus one: "projectile" at
    // index 2 fills slot 4 and "tombstone" at index 3 fills slot 3.
    static constexpr std::array<int, 9> Rows = {1, 2, 4, 3, 5, 6, 7, -1, -1};
    const std::optional<std::size_t> position = Position(kind);
    return position ? Rows[*position] : -1;
}

bool ArticleKinds::Model(std::optional<std::string_view> kind)
{
    return kind && (*kind == "wheel" || *kind == "cannon" || *kind == "projectile" || *kind == "tombstone");
}

bool ArticleKinds::Effect(std::optional<std::string_view> kind)
{
    // "projectile" is also in Model, so the two tests do not exclude each other and a caller may
    // have to handle both parts.
    return kind && (*kind == "nitro" || *kind == "explosion" || *kind == "projectile");
}

JsonPtr ArticleKinds::Defaults(std::span<const ArticleField> fields)
{
    JsonPtr object = JsonNode::Object();
    for (const ArticleField& field : fields) object->Set(field.Key, field.Default);
    return object;
}

// A fallback is tested like a stored value, so each default in a table has to lie inside its own
// range; otherwise documents that omit the member would be refused. A null node reads as all
// defaults.
void ArticleKinds::ValidateFields(const JsonNode* node, std::span<const ArticleField> fields)
{
    for (const ArticleField& field : fields) {
        const float value = F(node, field.Key, field.Default);
        // NaN compares false with both limits and would slip past them, hence the separate finite
        // test. The limits themselves pass: a scale of 5 is accepted, 5.01 is not.
        if (!std::isfinite(value) || value < field.Min || value > field.Max)
            throw InvalidDataError("Fuera de rango: " + field.Label);
    }
}

// A null model takes every fallback, which amounts to no change of size, direction or place.
// Ranges are not tested here; that is the work of ValidateFields.
Matrix ArticleKinds::Transform(const JsonNode* model)
{
    const float scale = F(model, "scale", 1.0f);
    const float yaw = Radians(F(model, "yaw", 0.0f));
    const float pitch = Radians(F(model, "pitch", 0.0f));
    const float roll = Radians(F(model, "roll", 0.0f));
    const float x = F(model, "x", 0.0f);
    const float y = F(model, "y", 0.0f);
    const float z = F(model, "z", 0.0f);
    // The translation comes last, so the position is neither scaled nor turned: with scale 2 and x
    // 1 the model's origin lands at x 1, not 2.
    return Matrix::CreateScale(scale) * Matrix::CreateFromQuaternion(Quaternion::CreateFromYawPitchRoll(yaw, pitch, roll)) *
           Matrix::CreateTranslation(x, y, z);
}

float ArticleKinds::F(const JsonNode* node, std::string_view name, float fallback)
{
    if (!node) return fallback;
    node->RequireKind(JsonKind::Object);
    const JsonNode* value = node->Get(name);
    // Objects and arrays take the fallback here, before the number test below would refuse them.
    if (!value || value->IsObject() || value->IsArray()) return fallback;
    if (!value->IsNumber()) throw InvalidDataError("Número inválido: " + std::string(name));
    return value->GetFloat();
}

} // namespace kitmoor
