#pragma once

#include "shared/catalog/CatalogData.h"
#include "shared/match/OfflineRuptureArena.h"
#include "shared/match/OnlineMap.h"
#include "shared/match/OnlineRupture.h"
#include "shared/match/SharedRandom.h"
#include "support/Errors.h"
#include "tests/fixtures/ErrorMessage.h"
#include "tests/fixtures/RuptureLayoutWriter.h"
#include "tests/fixtures/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kitmoor::testing {

// A runtime data folder holding one rupture map and its layout, which DefaultPath points at, and a
// process-wide generator that always draws 0 (an identity collapse order) until the test ends.
class RuptureTest : public ::testing::Test {
protected:
    TempFolder Folder;
    RuptureLayoutWriter Writer;

    void SetUp() override
    {
        CatalogData::SetDefaultPathForTesting(Folder.Path());
        SharedRandom::SetSource([] { return 0.0; });
    }

    void TearDown() override
    {
        SharedRandom::SetSource({});
        CatalogData::SetDefaultPathForTesting(std::nullopt);
    }

    OnlineMap WriteMap()
    {
        Writer.Write(Folder.Path());
        return OnlineMap(Writer.MapId, Folder.Path());
    }

    OnlineMap WriteMap(const JsonNode& layout)
    {
        Writer.Write(Folder.Path(), layout);
        return OnlineMap(Writer.MapId, Folder.Path());
    }

    std::shared_ptr<OfflineRuptureArena> Floor(double timeScale = 1.0,
                                               OfflineRuptureArena::CollapseOrderProvider provider = {})
    {
        return std::make_shared<OfflineRuptureArena>(WriteMap(), timeScale, std::move(provider));
    }

};

// Steps the floor until its phase changes or the time runs out; returns the seconds stepped.
inline double StepUntilPhaseChanges(OfflineRuptureArena& floor, double dt, double limit = 60.0)
{
    const std::string phase = floor.Phase;
    double elapsed = 0.0;
    while (floor.Phase == phase && elapsed < limit) {
        floor.Step(dt);
        elapsed += dt;
    }
    return elapsed;
}

} // namespace kitmoor::testing
