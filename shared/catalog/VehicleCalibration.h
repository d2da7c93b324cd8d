#pragma once

#include "framework/math/Vector3.h"
#include "shared/catalog/BodyCalibration.h"
#include "shared/catalog/GarageSelection.h"
#include "shared/catalog/VehicleRigCalibration.h"
#include "support/JsonNode.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kitmoor {

class CatalogData;

// How a body mesh becomes a drivable car: collider, axles and points, body transform and finish,
// and the factory equipment. Edits go through the 34 indexed fields and yield new calibrations.
struct VehicleCalibration {
    static constexpr int FieldCount = 34;
    static constexpr std::string_view Schema = "vokra-spyre-vehicle-calibration@4";

    // The inspector's label of each field, in index order; front and rear axle share theirs.
    static constexpr std::array<std::string_view, FieldCount> Labels = {
        "ANCHO X", "ALTO Y", "LARGO Z", "CENTRO X", "CENTRO Y", "CENTRO Z", "RADIO CONTACTOS",
        "POSICIÓN Z", "ALTURA DEL EJE", "SEPARACIÓN", "RADIO DE RUEDA", "ANCHO MONTADO",
        "POSICIÓN Z", "ALTURA DEL EJE", "SEPARACIÓN", "RADIO DE RUEDA", "ANCHO MONTADO",
        "CAÑÓN X", "CAÑÓN Y", "CAÑÓN Z", "NITRO X", "NITRO Y", "NITRO Z",
        "ESCALA", "ALTURA", "GIRO Y", "INCLINACIÓN X", "INCLINACIÓN Z", "APLICAR ACABADO",
        "METALIZADO", "RUGOSIDAD", "PINTURA R", "PINTURA G", "PINTURA B",
    };

    std::string VehicleId;
    std::int32_t SourceRelease = 0;
    // 64 hexadecimal digits of the car's source: ties the calibration to one body.
    std::string SourceHash;
    Vector3 Size;
    Vector3 Center;
    float Radius = 0.0f;
    std::optional<VehicleRigCalibration> Rig;
    // None means the default body.
    std::optional<BodyCalibration> Body;
    // The factory equipment of the car.
    std::optional<GarageSelection> Reference;

    // Fields 0 to 33; fields 23 to 33 read the default body when there is none. An index out of
    // range is an InvalidArgumentError; fields 7 to 22 of a calibration without a rig are an
    // InvalidOperationError.
    float Value(int field) const;
    static std::pair<float, float> Range(int field);
    // The field plus delta, quantised to thousandths (ties to even) and clamped to its range.
    VehicleCalibration Change(int field, float delta) const;
    // An InvalidDataError with the user's sentence for the first problem found.
    void Validate() const;

    JsonPtr Json() const;
    // Reads versions 1 to 4 and validates. Every failure is an InvalidDataError.
    static VehicleCalibration Parse(std::string_view text);

    // The base calibration of the data's car: its collider, axles, points and body, with no
    // reference equipment.
    static VehicleCalibration From(const CatalogData& data, std::string sourceHash);
    // Validates and checks that the data is of this car and release before writing anything, so
    // a refused call changes nothing. The source hash is not compared.
    void Apply(CatalogData& data) const;

    std::string ToString() const;
    bool operator==(const VehicleCalibration& other) const;
};

} // namespace kitmoor
