#pragma once

#include "editor/shell/CatalogEditorGame.h"
#include "tests/editor_shell/EditorGameTest.h"
#include "tests/editor_shell/FakeCloud.h"

#include <memory>
#include <utility>

namespace kitmoor::testing {

// The editor window signed in to a fake cloud.
class SharedCatalogTest : public EditorGameTest {
protected:
    // The window over a fake cloud, with the automatic refresh after sign-in already ended.
    FakeCloud& Install(CatalogEditorGame& game)
    {
        auto cloud = std::make_unique<FakeCloud>();
        FakeCloud& fake = *cloud;
        game.UseEditorCloud(std::move(cloud));
        Frames(game, 1);
        if (fake.refreshes == 1 && fake.busy) fake.Succeed();
        return fake;
    }
};

} // namespace kitmoor::testing
