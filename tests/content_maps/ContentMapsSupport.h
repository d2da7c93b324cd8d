/*
 * Gives the map tests their folders, their lists of map ids and a fixture that redirects the
 * catalog's default path while a test runs.
 */
#pragma once

#include "shared/catalog/CatalogData.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

namespace kitmoor::testing {

inline std::filesystem::path ShippedRuntime() { return KITMOOR_MAPS_RUNTIME_DIR; }
inline std::filesystem::path MapSources() { return KITMOOR_MAPS_SOURCES_DIR; }

inline const std::array<std::string, 3> PlainMaps{"living", "bedroom", "garden"};
inline const std::array<std::string, 2> RuptureMaps{"rupture-void", "rupture-storm"};
// This repeats the two lists above, so a new map id has to be added here as well.
inline const std::array<std::string, 5> AllMaps{"living", "bedroom", "garden", "rupture-void", "rupture-storm"};

// Points the readers' default runtime folder at the shipped one for the test's lifetime.
class ShippedMapsTest : public ::testing::Test {
protected:
    ShippedMapsTest() { CatalogData::SetDefaultPathForTesting(ShippedRuntime()); }
    // Clearing the override keeps it from reaching later tests in the same process.
    ~ShippedMapsTest() override { CatalogData::SetDefaultPathForTesting(std::nullopt); }
};

} // namespace kitmoor::testing
