#pragma once

#include "shared/catalog/CatalogData.h"
#include "shared/catalog/GarageCatalog.h"
#include "shared/catalog/LocalVehicle.h"
#include "shared/catalog/NativeArticle.h"
#include "shared/catalog/VehicleCalibration.h"
#include "support/JsonNode.h"
#include "support/Sha256.h"
#include "tests/fixtures/GarageFixture.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace kitmoor::testing {

inline const std::string BodyMesh = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.mesh";

// A garage in a temporary runtime folder that DefaultPath points at while the test runs.
class GarageTest : public ::testing::Test {
protected:
    GarageTest() : garage(folder / "runtime") { CatalogData::SetDefaultPathForTesting(garage.Runtime()); }
    ~GarageTest() override { CatalogData::SetDefaultPathForTesting(std::nullopt); }

    GarageCatalog Catalog() const { return GarageCatalog(garage.Garage()); }

    // A valid workspace car built on the template car's manifest; with a store, its body mesh
    // is stored there so the store loads it.
    LocalVehicle Local(const std::string& id, const LocalCatalogStore* store = nullptr) const
    {
        JsonPtr manifest = const_cast<GarageFixture&>(garage).Entry("vehicles", "car-a").Get("manifest")->Clone();
        manifest->Get("items")->Get("vehicle")->Set("id", id);
        const CatalogData data(garage.Garage(), manifest.get());
        LocalVehicle vehicle;
        vehicle.Id = id;
        vehicle.Name = "Auto " + id;
        vehicle.SourceHash = Sha256::Hash(id);
        vehicle.Mesh = store ? store->Put(std::string_view("body of " + id), ".mesh") : BodyMesh;
        vehicle.Baseline = VehicleCalibration::From(data, Sha256::Hash(id));
        vehicle.Calibration = vehicle.Baseline;
        return vehicle;
    }

    TempFolder folder;
    GarageFixture garage;
};

} // namespace kitmoor::testing
